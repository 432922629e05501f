#pragma once
// The codes the three dialogs end with, numbered as the design's dialogs number them (tests and
// callers compare them as numbers).

enum TModalResult : int {
    ModalOk = 1,
    ModalCancel = 2,
    ModalYes = 6, // the filter and find dialogs' run
    ModalNo = 7,  // the filter dialog's clear
};
