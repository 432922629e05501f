#pragma once
// A view listener that writes down what the view told the window, in order: "L" and "U" for the
// update lock and unlock, "s" for a move of the current row, "R" for a finished rebuild.

#include "LogView.h"

#include <string>

class TRecordingListener : public TLogViewListener {
public:
    void LockWindowUpdate(bool locked) override { Calls += locked ? "L" : "U"; }
    void SelectedRowChanged() override { Calls += "s"; }
    void ViewRebuilt() override { Calls += "R"; }
    std::string Calls;
};
