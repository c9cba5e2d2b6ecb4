// SPDX-License-Identifier: GPL-3.0-or-later
// Where a wrapped text may break its lines. Qt breaks Chinese between any two characters and a
// path nowhere but at its spaces; these put word joiners (U+2060) and zero-width spaces (U+200B)
// into a text that is only shown, so that its lines break where a reader expects.
//
// Threads: any (pure functions).
#pragma once

#include <QString>

namespace Veyra::Zentrix::Client::Resources {

// `text` with a word joiner between neighbouring Han characters: a wrapping text breaks at its
// spaces, after its punctuation and between Han and other writing, never inside a run of Han
// characters unless the run is wider than the line ("请前往该页面，" stays whole; "2 个启动项"
// breaks only at its space).
QString JoinHanWords(const QString& text);

// A file-system path that a wrapped line breaks at its folders: a zero-width space after each
// separator but the leading ones (a word joiner keeps the root with the first folder). A folder
// name longer than the line is still broken inside, by the text's own wrap.
QString BreakablePath(const QString& path);

} // namespace Veyra::Zentrix::Client::Resources
