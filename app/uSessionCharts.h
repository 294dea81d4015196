#pragma once
// The charts while a recorded session is open: each chart shows the curves the session kept of a
// chart of the same name (the k-th chart of a name takes the k-th of the file), its whole history
// from the session file, at the page with the last point; looking back works as ever. Points a
// chart had not yet handed to the file when the session ended (less than a chunk) are not there.
// Main thread.

class TSessionFilePager;
class TSessionReader;

// Clears every chart as "Werte löschen" does, then fills the curves found in Reader. The curves
// hand their older points to Pager (the same file), which must live until the charts are cleared
// again. Returns the number of curves filled.
int LoadSessionCharts(const TSessionReader& Reader, TSessionFilePager* Pager);
// Clears every chart as "Werte löschen" does (the replay ends: live points start afresh).
void ClearCharts();
