// Texts of the window as the core holds them: option texts as bytes, file
// names through Qt's file-name codec.
//
// An option text (search, replace, prefix) is shown as UTF-8 where its
// bytes are valid UTF-8, else in the local character set, else byte for
// byte as Latin-1; a text typed in the window is taken in the local
// character set. An entry field given bytes keeps them: as long as its text
// is not edited it gives back exactly those bytes, so that a text which the
// window can only approximate is never stored in its approximate form.
#ifndef QUORVEL_UI_TEXT_BYTES_H_
#define QUORVEL_UI_TEXT_BYTES_H_

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

class QLineEdit;

namespace quorvel {

inline std::string textBytes(const QString& text) { return text.toLocal8Bit().toStdString(); }
/// The text that `text`'s bytes show.
QString fromTextBytes(const std::string& text);
inline std::string nameBytes(const QString& name) { return QFile::encodeName(name).toStdString(); }
inline QString fromNameBytes(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

/// Shows `text` in `edit` and keeps its bytes for editTextBytes.
void setEditTextBytes(QLineEdit* edit, const std::string& text);
/// The bytes given to setEditTextBytes while the text is as shown then;
/// else the text in the local character set.
std::string editTextBytes(const QLineEdit* edit);

}  // namespace quorvel

#endif  // QUORVEL_UI_TEXT_BYTES_H_
