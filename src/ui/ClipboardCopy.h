#pragma once
// The copy command: the selected rows' lines, between the cut markers, put on the clipboard.

class TLoadProgress;
class TLog;
class TLogView;

// Copies the selected rows of `view`; a copy of megabytes shows `progress` and may be cancelled,
// the clipboard then left as it was, as it is when `log`'s file changed under the copy. Throws
// TPlatformError when there is no clipboard.
void CopyRowsToClipboard(const TLogView& view, const TLog& log, TLoadProgress& progress);
