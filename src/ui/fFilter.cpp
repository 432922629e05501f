/*
 * Edits the caller's filter in a dialog of fixed positions. The constructor builds the controls,
 * each show copies the filter into them, and the set button copies them back once the patterns and
 * times have passed their checks. The kind boxes work only through the characters edit, whose text
 * is what gets stored. The filter is held by reference, so it must outlive the dialog, and
 * cancelling leaves it as it was.
 */
#include "fFilter.h"

#include "Appearance.h"
#include "ModalResult.h"
#include "PatternErrorLabel.h"
#include "QtText.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

namespace {

// The heights the pattern switch with its error line, and the time range's line under them, add
// to the dialog; the buttons move down by both.
constexpr int PatternLineHeight = 38;
constexpr int TimeLineHeight = 62;
// The text that hides rows, with its switch and error line, under the time range's line.
constexpr int OutLineHeight = 80;

QLabel* MakeLabel(QWidget* parent, const char* text, int left, int top) {
    auto* label = new QLabel(Ru(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    label->adjustSize();
    return label;
}

} // namespace

TFormFilter::TFormFilter(TFilter& filter, QWidget* parent) : QDialog(parent), Filter(filter) {
    SetUpDialogFrame(*this, Ru("Фильтр"), 249,
                     226 + PatternLineHeight + OutLineHeight + TimeLineHeight);

    // The boxes' handler writes to edChars, which is created only further down, so no box may be
    // ticked before that.
    CreateKinds();
    QFont bold = font();
    bold.setBold(true);
    Label7 = MakeLabel(this, "Символы:", 8, 125);
    edChars = new QLineEdit(this);
    edChars->setGeometry(64, 121, 177, 21);
    edChars->setFont(bold);
    Label6 = MakeLabel(this, "Сообщение содержит текст:", 8, 144);
    edText = new QLineEdit(this);
    edText->setGeometry(8, 161, 233, 21);
    // Whatever the settings file holds comes through whole: an edit's default limit would cut a
    // long pattern without a word.
    edText->setMaxLength(std::numeric_limits<int>::max());
    cbTextRegex = new QCheckBox(Ru("&Регулярное выражение"), this);
    cbTextRegex->setGeometry(8, 186, 233, 17);
    lblTextError = new TPatternErrorLabel(edText, this);
    lblTextError->setGeometry(8, 205, 233, 15);
    // A message from an earlier check says nothing about the text once the switch has changed, so
    // toggling removes it.
    connect(cbTextRegex, &QCheckBox::toggled, lblTextError, &TPatternErrorLabel::Clear);
    CreateTextOut();
    // The inserted lines add 38 + 80 + 62 = 180, so the buttons stand at 372 and end at 397 in a
    // dialog 406 high. A change to one of the heights moves the buttons and the dialog's lower
    // edge together.
    auto button = [&](const char* caption, int left) {
        auto* b = new QPushButton(Ru(caption), this);
        b->setGeometry(left, 192 + PatternLineHeight + OutLineHeight + TimeLineHeight, 75, 25);
        return b;
    };
    CreateTimeRange();
    butSet = button("&Установить", 8);
    butClear = button("&Снять", 88);
    butCancel = button("&Отмена", 168);
    butSet->setDefault(true);
    connect(butSet, &QPushButton::clicked, this, [this] { butSetClick(); });
    connect(butClear, &QPushButton::clicked, this, [this] { butClearClick(); });
    connect(butCancel, &QPushButton::clicked, this, [this] { reject(); });

    // The chars edit comes last, although it stands above the text edit.
    QWidget* order[] = {cbDebug,   cbInfo,         cbConnect, cbDisconnect, cbReceive,  cbSend,
                        cbMessage, cbError,        edText,    cbTextRegex,  edTimeFrom, edTimeTo,
                        edTextOut, cbTextOutRegex, butSet,    butClear,     butCancel,  edChars};
    // Links each control to its successor, 17 links for the 18 entries. All of them must exist by
    // now, those made by the Create methods included.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    cbDebug->setFocus();
}

void TFormFilter::CreateKinds() {
    grbLog = new QGroupBox(Ru("Типы событий"), this);
    grbLog->setGeometry(8, 8, 233, 105);
    QFont bold = font();
    bold.setBold(true);
    // The caption is data as well as text: FormActivate looks it up in the filter's characters and
    // cbCharsClick adds or removes it. Changing a caption changes which kind the box selects. The
    // toggled signal also fires when the program ticks a box, not only on a click.
    auto box = [&](const char* caption, int left, int top) {
        auto* check = new QCheckBox(QString::fromLatin1(caption), grbLog);
        check->setGeometry(left, top, 33, 17);
        check->setFont(bold);
        connect(check, &QCheckBox::toggled, this, [this, check] { cbCharsClick(check); });
        return check;
    };
    // Created in their tab order within the box.
    cbDebug = box("~", 8, 16);
    cbInfo = box(" ", 42, 16);
    cbConnect = box("+", 8, 32);
    cbDisconnect = box("-", 42, 32);
    cbReceive = box(">", 8, 48);
    cbSend = box("<", 42, 48);
    cbMessage = box("@", 8, 64);
    cbError = box("!", 8, 80);
    Label1 = MakeLabel(grbLog, "отладочное/информация", 80, 16);
    Label2 = MakeLabel(grbLog, "подключения/отключения", 80, 32);
    Label3 = MakeLabel(grbLog, "прием/отправка", 80, 48);
    Label4 = MakeLabel(grbLog, "письма", 80, 64);
    Label5 = MakeLabel(grbLog, "ошибки", 80, 80);
}

// With outTop at 188 + 38 + 62 = 288, the edit stands at 305, the switch at 330 and the error line
// at 349 to 364, just above the buttons at 372.
void TFormFilter::CreateTextOut() {
    constexpr int outTop = 188 + PatternLineHeight + TimeLineHeight;
    lblTextOut = MakeLabel(this, "Кроме строк с текстом:", 8, outTop);
    edTextOut = new QLineEdit(this);
    edTextOut->setGeometry(8, outTop + 17, 233, 21);
    edTextOut->setMaxLength(std::numeric_limits<int>::max());
    cbTextOutRegex = new QCheckBox(Ru("Р&егулярное выражение"), this);
    cbTextOutRegex->setGeometry(8, outTop + 42, 233, 17);
    lblTextOutError = new TPatternErrorLabel(edTextOut, this);
    lblTextOutError->setGeometry(8, outTop + 61, 233, 15);
    connect(cbTextOutRegex, &QCheckBox::toggled, lblTextOutError, &TPatternErrorLabel::Clear);
}

// With timeTop at 188 + 38 = 226, the edits stand at 226 and 250, and the error line runs from 273
// to 288, exactly where the block of CreateTextOut begins.
void TFormFilter::CreateTimeRange() {
    constexpr int timeTop = 188 + PatternLineHeight;
    lblTimeFrom = MakeLabel(this, "Время с:", 8, timeTop + 4);
    edTimeFrom = new QLineEdit(this);
    edTimeFrom->setGeometry(64, timeTop, 177, 21);
    lblTimeTo = MakeLabel(this, "по:", 8, timeTop + 28);
    edTimeTo = new QLineEdit(this);
    edTimeTo->setGeometry(64, timeTop + 24, 177, 21);
    for (QLineEdit* edit : {edTimeFrom, edTimeTo})
        edit->setPlaceholderText(Ru("дд.мм.гггг чч:мм:сс"));
    // One plain label serves both edits, since a reversed range is an error of the pair;
    // butSetClick fills it.
    lblTimeError = new QLabel(this);
    lblTimeError->setGeometry(8, timeTop + 47, 233, 15);
    QPalette errorPalette = lblTimeError->palette();
    errorPalette.setColor(QPalette::WindowText, Qt::red);
    lblTimeError->setPalette(errorPalette);
}

// Refilling on show drops whatever was typed before a cancel.
void TFormFilter::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TFormFilter::FormActivate() {
    const QString chars = ToQString(Filter.FilterChars());
    // Each change runs the boxes' click handling; the chars edit is overwritten afterwards.
    for (QCheckBox* box :
         {cbInfo, cbDebug, cbConnect, cbDisconnect, cbReceive, cbSend, cbMessage, cbError})
        box->setChecked(chars.contains(box->text()));
    // The handler appends in the order the boxes change: starting from an empty edit, a filter of
    // "!~" would end up as "~!". Setting the text again restores the stored order and any
    // character that has no box.
    edChars->setText(chars);
    edText->setText(ToQString(Filter.FilterText()));
    cbTextRegex->setChecked(Filter.FilterTextRegex());
    // Cleared explicitly, because setChecked sends no signal when the switch already has that
    // state.
    lblTextError->Clear();
    edTextOut->setText(ToQString(Filter.FilterTextOut()));
    cbTextOutRegex->setChecked(Filter.FilterTextOutRegex());
    lblTextOutError->Clear();
    edTimeFrom->setText(ToQString(TTimeRange::EndText(Filter.Time.From)));
    edTimeTo->setText(ToQString(TTimeRange::EndText(Filter.Time.To)));
    lblTimeError->clear();
}

// Ticking appends the kind at the end, unticking removes every occurrence of it: "~!" becomes
// "~!+" when "+" is ticked, then "!+" when "~" is unticked. The link runs one way, so typing in
// the edit does not change the boxes.
void TFormFilter::cbCharsClick(QCheckBox* sender) {
    const QString kind = sender->text();
    if (sender->isChecked())
        edChars->setText(edChars->text() + kind);
    else
        edChars->setText(QString(edChars->text()).remove(kind));
}

// All checks come before the first store, so a refused input leaves the filter entirely unchanged.
// A pattern is checked only while its switch is on; plain text is taken as it is.
void TFormFilter::butSetClick() {
    if (cbTextRegex->isChecked() && !lblTextError->Check())
        return;
    if (cbTextOutRegex->isChecked() && !lblTextOutError->Check())
        return;
    // Nothing is stored while a time does not parse or the range is reversed: the dialog stays
    // open and says so, in a line short enough for the dialog's width.
    using E = TTimeEdits::TError;
    // RowTime supplies the date for a time typed without one.
    const TTimeEdits times =
        ParseTimeEdits(FromQString(edTimeFrom->text()), FromQString(edTimeTo->text()), RowTime);
    if (times.Error != E::None) {
        // Only an invalid start sends the focus to the first edit; a reversed range, like a bad
        // end, sends it to the second.
        lblTimeError->setText(times.Error == E::Reversed ? Ru("Время «по» раньше времени «с»")
                                                         : Ru("Время: [дд.мм.гггг] чч:мм[:сс]"));
        (times.Error == E::FromInvalid ? edTimeFrom : edTimeTo)->setFocus();
        return;
    }
    Filter.Time.From = times.From;
    Filter.Time.To = times.To;
    // The characters come from the edit and not from the boxes, so what was typed by hand counts.
    Filter.SetFilterChars(FromQString(edChars->text()));
    Filter.SetFilterTextRegex(cbTextRegex->isChecked());
    Filter.SetFilterText(FromQString(edText->text()));
    Filter.SetFilterTextOutRegex(cbTextOutRegex->isChecked());
    Filter.SetFilterTextOut(FromQString(edTextOut->text()));
    done(ModalYes);
}

// Nothing typed in the edits is checked or stored here, so a faulty pattern or time does not hold
// the dialog open.
void TFormFilter::butClearClick() {
    Filter.SetFilterText("");
    done(ModalNo);
}

// Nothing has been written to the filter before this point, so there is nothing to undo.
void TFormFilter::reject() {
    done(ModalCancel);
}
