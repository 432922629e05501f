#include "ClipboardCopy.h"

#include "Cp1251.h"
#include "LoadProgress.h"
#include "LogView.h"
#include "PlatformError.h"
#include "QtText.h"

#include <QClipboard>
#include <QGuiApplication>

void CopyRowsToClipboard(const TLogView& view, const TLog& log, TLoadProgress& progress) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        throw TPlatformError("Cannot open clipboard");
    const auto size = static_cast<qsizetype>(view.CopySize());
    QString text(size, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
    char16_t* const end = begin + size;
    char16_t* out = begin;
    // A copy of megabytes keeps the window painting and may be cancelled, the clipboard then
    // left as it was. The pieces come from deep in the reading; a cancel leaves it at once.
    struct TCopyCancelled {};
    try {
        const TProgressSpan span(progress, Ru("Копирование строк"), true);
        view.ForEachCopyPiece([&progress, &out, begin, end](std::string_view piece) {
            piece = piece.substr(0, static_cast<std::size_t>(end - out));
            Cp1251::DecodeTo(piece, out);
            out += piece.size();
            // Only once the piece is decoded: the repaints read lines through the same window.
            if (!progress.Update(static_cast<std::uint64_t>(out - begin),
                                 static_cast<std::uint64_t>(end - begin)))
                throw TCopyCancelled();
        });
    } catch (const TCopyCancelled&) {
        return;
    }
    // Lines the file no longer holds are not handed on as if they were the log's; the window
    // is about to load the file again.
    if (log.FileChanged())
        return;
    clipboard->setText(text);
}
