#include "fLine.h"

#include "BreakMarks.h"
#include "FileNames.h"
#include "LogView.h"
#include "MyUtils.h"
#include "QtText.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

namespace {

// A run of characters without a blank gets a place to break every RunChars characters, for the
// text view's sake on a run of megabytes.
QString Breakable(const QString& text) {
    constexpr int RunChars = 64;
    return WithBreakMarks(text, RunChars);
}

} // namespace

TMessageEdit::TMessageEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A run of megabytes without a blank still wraps.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A history of what was appended would double the memory a long message takes.
    document()->setUndoRedoEnabled(false);
}

void TMessageEdit::AppendMessage(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size() + bytes.size() / 32 + 1));
    TMessageBlocks::ForEach(bytes, [&](std::string_view block) {
        if (!Empty)
            text += QChar::ParagraphSeparator;
        Empty = false;
        // An LF inside the line breaks the line on screen but stays within its block; the text
        // view would otherwise begin a block there, which a copy could not tell from a cut.
        text += Breakable(ToQString(block).replace(QChar('\n'), QChar::LineSeparator));
    });
    if (text.isEmpty())
        return;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
}

TMessageEdit::~TMessageEdit() {
    DetachCopies();
}

void TMessageEdit::ClearMessage() {
    DetachCopies();
    clear();
    Empty = true;
}

void TMessageEdit::DetachCopies() {
    for (std::size_t i = 0; i < Copies.size(); ++i) {
        if (!Copies[i])
            continue;
        const TMessageCopy* same = nullptr;
        for (std::size_t j = 0; j < i && same == nullptr; ++j)
            if (Copies[j] && Copies[i]->SamePart(*Copies[j]))
                same = Copies[j];
        Copies[i]->Detach(same);
    }
    Copies.clear();
}

// Cuts between blocks and places to break come out, line separators (the line's own LFs) become
// LFs again.
void TMessageEdit::ForEachPiece(int from, int to,
                                const std::function<void(const QString&)>& piece) const {
    QString part;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const QString text = block.text();
        const qsizetype begin = std::max(from - block.position(), 0);
        const qsizetype end = std::min<qsizetype>(to - block.position(), text.size());
        part.clear();
        part.reserve(std::max<qsizetype>(end - begin, 0));
        for (qsizetype i = begin; i < end; ++i) {
            const QChar c = text[i];
            if (c == QChar(BreakMark))
                continue;
            part += c == QChar::LineSeparator ? QChar('\n') : c;
        }
        piece(part);
    }
}

QString TMessageEdit::MessageBetween(int from, int to) const {
    QString text;
    text.reserve(std::max(to - from, 0));
    ForEachPiece(from, to, [&text](const QString& part) { text += part; });
    return text;
}

QString TMessageEdit::MessageText() const {
    return MessageBetween(0, document()->characterCount());
}

QString TMessageEdit::SelectedMessage() const {
    const QTextCursor cursor = textCursor();
    return MessageBetween(cursor.selectionStart(), cursor.selectionEnd());
}

QMimeData* TMessageEdit::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* copy = new TMessageCopy(*this, cursor.selectionStart(), cursor.selectionEnd());
    std::erase_if(Copies, [](const QPointer<TMessageCopy>& gone) { return gone.isNull(); });
    Copies.emplace_back(copy);
    return copy;
}

TMessageCopy::TMessageCopy(const TMessageEdit& edit, int from, int to)
    : Edit(&edit), From(from), To(to) {}

QStringList TMessageCopy::formats() const {
    return {QStringLiteral("text/plain")};
}

void TMessageCopy::Detach(const TMessageCopy* same) {
    if (Edit == nullptr)
        return;
    if (same != nullptr && same->Bytes) {
        Bytes = same->Bytes;
    } else {
        auto bytes = std::make_shared<std::string>();
        Edit->ForEachPiece(From, To,
                           [&bytes](const QString& part) { *bytes += FromQString(part); });
        Bytes = std::move(bytes);
    }
    Edit = nullptr;
}

QVariant TMessageCopy::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != QLatin1String("text/plain"))
        return QMimeData::retrieveData(mimeType, type);
    return Edit != nullptr ? Edit->MessageBetween(From, To) : ToQString(*Bytes);
}

TFormLine::TFormLine(const TLogView& view, std::function<bool()> busy, QWidget* parent)
    : QDialog(parent), View(view), Busy(std::move(busy)) {
    setWindowTitle(Ru("Строка журнала"));
    setModal(false);
    setSizeGripEnabled(true);
    auto* layout = new QGridLayout(this);
    auto* fields = new QHBoxLayout;
    auto field = [&](const char* caption, int chars) {
        auto* label = new QLabel(Ru(caption), this);
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(true);
        edit->setFixedWidth(fontMetrics().horizontalAdvance(QString(chars, QChar('0'))) + 16);
        label->setBuddy(edit);
        fields->addWidget(label);
        fields->addWidget(edit);
        return edit;
    };
    edKind = field("Вид:", 1);
    edDate = field("Дата:", 10);
    edTime = field("Время:", 8);
    edLC = field("Запуск:", 3);
    edThread = field("Нить:", 4);
    fields->addStretch();
    layout->addLayout(fields, 0, 0, 1, 2);
    layout->addWidget(new QLabel(Ru("Сообщение:"), this), 1, 0, 1, 2);
    edMessage = new TMessageEdit(this);
    layout->addWidget(edMessage, 2, 0, 1, 2);
    lblLength = new QLabel(this);
    layout->addWidget(lblLength, 3, 0);
    btnLoadRest = new QPushButton(Ru("Загрузить &остальное"), this);
    btnLoadRest->setAutoDefault(false);
    layout->addWidget(btnLoadRest, 3, 1);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(0, 1);
    connect(btnLoadRest, &QPushButton::clicked, this, [this] { LoadRest(); });

    FollowTimer = new QTimer(this);
    FollowTimer->setSingleShot(true);
    connect(FollowTimer, &QTimer::timeout, this, [this] { ShowCurrentRow(); });
    SliceTimer = new QTimer(this);
    SliceTimer->setInterval(0);
    connect(SliceTimer, &QTimer::timeout, this, [this] { LoadSlice(); });
    Clear();
    // Where the reader's eyes go: the message, ready for the keys that select and copy.
    edMessage->setFocus();
    resize(640, 320);
}

TFormLine::~TFormLine() {
    FollowTimer->stop();
    SliceTimer->stop();
}

bool TFormLine::Loading() const {
    return SliceTimer->isActive();
}

void TFormLine::ShowCurrentRow() {
    // The rows may name records of a log being loaded, or be half rebuilt: read once it is over.
    if (Frozen || (Busy && Busy())) {
        FollowTimer->start(50);
        return;
    }
    const auto record = View.Grid.RecordIndex(View.Grid.Row());
    if (Record && Record->Current() && Record->Readable() && Record->Record() == record)
        return; // already shown, perhaps in the middle of reading the rest
    ShowRecord(record);
}

void TFormLine::Follow() {
    if (isVisible())
        FollowTimer->start(0);
}

void TFormLine::Freeze() {
    Frozen = true;
}

void TFormLine::Thaw() {
    Frozen = false;
    // The record names a line of the load before: what was read of it goes.
    if (Record && !Record->Current())
        Clear();
    Follow();
}

void TFormLine::ShowRecord(std::optional<std::uint64_t> record) {
    Clear();
    // While a log of several files is open, the title names the file the line lies in.
    const bool several = View.Log.SeriesFiles().size() > 1 && record;
    setWindowTitle(several
                       ? Ru("Строка журнала — ") +
                             ToQString(FileNameToText(FileNamePart(View.Log.FileNameOf(*record))))
                       : Ru("Строка журнала"));
    Record = std::make_unique<TLineRecord>(View.Log, record);
    if (!Record->Readable())
        return ReadFailed();
    const std::pair<QLineEdit*, const std::string*> fields[] = {
        {edKind, &Record->Kind()}, {edDate, &Record->Date()},     {edTime, &Record->Time()},
        {edLC, &Record->LC()},     {edThread, &Record->Thread()},
    };
    for (auto [edit, text] : fields) {
        edit->setText(ToQString(*text));
        edit->setCursorPosition(0);
    }
    if (!Record->ReadMore(SliceBytes,
                          [this](std::string_view piece) { edMessage->AppendMessage(piece); }))
        return ReadFailed();
    ShowLength();
}

void TFormLine::Clear(const QString& note) {
    SliceTimer->stop();
    Record.reset();
    for (QLineEdit* edit : {edKind, edDate, edTime, edLC, edThread})
        edit->clear();
    edMessage->ClearMessage();
    lblLength->setText(note);
    lblLength->setVisible(!note.isEmpty());
    btnLoadRest->hide();
}

void TFormLine::ReadFailed() {
    Clear(Ru("Файл журнала изменился: строка будет показана, когда журнал загрузится заново."));
}

void TFormLine::ShowLength() {
    const std::string note = Record->LengthNote();
    lblLength->setText(ToQString(note));
    lblLength->setVisible(!note.empty());
    // A button that goes, or waits, while it has the focus would hand it to the first field.
    if ((Record->Complete() || Loading()) && btnLoadRest->hasFocus())
        edMessage->setFocus();
    btnLoadRest->setVisible(!Record->Complete());
    btnLoadRest->setEnabled(!Loading());
}

void TFormLine::LoadRest() {
    if (!Record || Record->Complete() || Loading())
        return;
    SliceTimer->start();
    ShowLength();
}

void TFormLine::LoadSlice() {
    if (Frozen || (Busy && Busy()))
        return; // the next tick after the work
    if (!Record || !Record->Current()) {
        Clear();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (!Record->Complete() && clock.elapsed() < SliceMs)
        if (!Record->ReadMore(SliceBytes,
                              [this](std::string_view piece) { edMessage->AppendMessage(piece); }))
            return ReadFailed();
    if (Record->Complete())
        SliceTimer->stop();
    ShowLength();
}

void TFormLine::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Shown again where it was closed: Qt would centre it again unless the program moved it.
    move(pos());
    // A closed window holds no message of megabytes.
    Clear();
}
