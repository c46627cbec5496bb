// Fills the window's text area from a file's bytes: rich text through our own
// reader (Qt reads no RTF), plain 8-bit text otherwise.
#pragma once

#include <QTextDocument>
#include <string>

namespace box_update::qt {

// Replaces the document's content. Text without explicit size or colour takes
// the document's default font, which the window sets.
void LoadInto(QTextDocument& document, const std::string& bytes);

// 8-bit text as the window shows it: UTF-8 when it is valid UTF-8, else
// Windows-1252 / Latin-1.
QString FromEightBit(const std::string& bytes);

}  // namespace box_update::qt
