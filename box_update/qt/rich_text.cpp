/*
 * Turns a file's bytes into the content of a QTextDocument. Plain text is decoded by FromEightBit
 * and given uniform line ends, while rich text is inserted run by run, each with the character
 * format that Format builds for it.
 */
#include "box_update/qt/rich_text.h"

#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>

#include "rtf/rtf_reader.h"

namespace box_update::qt {
namespace {

QTextCharFormat Format(const rtf::CharFormat& format) {
  QTextCharFormat qt_format;
  if (format.bold) qt_format.setFontWeight(QFont::Bold);
  if (format.italic) qt_format.setFontItalic(true);
  if (format.underline) qt_format.setFontUnderline(true);
  // 17 half points become 8.5 points.
  if (format.half_points > 0) qt_format.setFontPointSize(format.half_points / 2.0);
  if (format.colour) {
    qt_format.setForeground(QColor(format.colour->red, format.colour->green, format.colour->blue));
  }
  return qt_format;
}

}  // namespace

QString FromEightBit(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // One invalid sequence sends the whole text to Latin-1, where each byte is a character: a lone
  // 0xE9 becomes é.
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void LoadInto(QTextDocument& document, const std::string& bytes) {
  if (!rtf::IsRtf(bytes)) {
    QString text = FromEightBit(bytes);
    // CR LF goes first, or each pair would become two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    document.setPlainText(text);
    return;
  }
  document.clear();
  QTextCursor cursor(&document);
  const rtf::Document rich = rtf::Read(bytes);
  bool first = true;
  for (const rtf::Paragraph& paragraph : rich.paragraphs) {
    // A cleared document already has one empty block, which the first paragraph fills.
    if (!first) cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    first = false;
    for (const rtf::Run& run : paragraph.runs) {
      QString text = QString::fromUtf8(run.text.data(), static_cast<qsizetype>(run.text.size()));
      // insertText would start a new block at a '\n'; the separator keeps the paragraph whole.
      text.replace(QLatin1Char('\n'), QChar::LineSeparator);
      cursor.insertText(text, Format(run.format));
    }
  }
}

}  // namespace box_update::qt
