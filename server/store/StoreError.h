#pragma once
#include <QString>
#include <stdexcept>

namespace qpx::store {

// A database failure, with the text to show the user (Portuguese, naming no table or driver:
// the driver's own text goes to the log). The layer that answers calls turns it into its
// error answer; store/ knows nothing of that layer.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The database could not write at all (its disk is full, or it is read-only): no retry and no
// change of the data mends that, only an administrator.
inline QString cannotWriteMessage()
{
    return QStringLiteral("O servidor de aplicação não conseguiu gravar no banco de dados: o disco está cheio ou o "
                          "banco está somente para leitura. Nada foi gravado; chame o administrador do sistema.");
}

} // namespace qpx::store
