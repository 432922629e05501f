#pragma once
// The status bar: four panels with fixed edges (0-11, 11-191, 191-391 and the rest, whose text
// is right-aligned), no size grip.

#include <QString>
#include <QWidget>
#include <array>

class TStatusPanels : public QWidget {
    Q_OBJECT
public:
    explicit TStatusPanels(QWidget* parent = nullptr);
    void SetPanelText(int panel, const QString& text);
    QString PanelText(int panel) const { return Texts[static_cast<std::size_t>(panel)]; }
    // Left edge of each panel; the last one reaches the right end of the bar.
    static constexpr std::array<int, 4> Edges{0, 11, 191, 391};

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::array<QString, 4> Texts;
};
