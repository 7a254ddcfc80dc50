// Texts of the window as the core holds them: option texts as bytes of the
// local character set, file names through Qt's file-name codec.
#ifndef QUORVEL_UI_TEXT_BYTES_H_
#define QUORVEL_UI_TEXT_BYTES_H_

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

namespace quorvel {

inline std::string textBytes(const QString& text) { return text.toLocal8Bit().toStdString(); }
inline QString fromTextBytes(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string nameBytes(const QString& name) { return QFile::encodeName(name).toStdString(); }
inline QString fromNameBytes(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

}  // namespace quorvel

#endif  // QUORVEL_UI_TEXT_BYTES_H_
