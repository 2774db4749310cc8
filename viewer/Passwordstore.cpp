#include "viewer/Passwordstore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

namespace Viewer {

namespace {

const QString Service = QStringLiteral("Tallo");

QString EntryKey(const std::string& server, const std::string& database, const std::string& user) {
    return QString::fromStdString(server + "/" + database + "/" + user);
}

// Runs a job to its end; the keyring answers over D-Bus.
void RunJob(QKeychain::Job& job) {
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

std::string Explain(const QKeychain::Job& job) {
    if (job.error() == QKeychain::NoBackendAvailable || job.error() == QKeychain::AccessDenied ||
        job.error() == QKeychain::OtherError)
        return "Связка ключей (Secret Service) недоступна: пароль не сохранён и не прочитан.\n" +
               job.errorString().toStdString();
    return job.errorString().toStdString();
}

}  // namespace

std::optional<std::string> TPasswordStore::Read(const std::string& server, const std::string& database,
                                                const std::string& user, std::string& error) {
    QKeychain::ReadPasswordJob job(Service);
    job.setKey(EntryKey(server, database, user));
    job.setInsecureFallback(false);
    RunJob(job);
    if (job.error() == QKeychain::EntryNotFound) return std::nullopt;
    if (job.error() != QKeychain::NoError) {
        error = Explain(job);
        return std::nullopt;
    }
    return job.textData().toStdString();
}

bool TPasswordStore::Write(const std::string& server, const std::string& database, const std::string& user,
                           const std::string& password, std::string& error) {
    QKeychain::WritePasswordJob job(Service);
    job.setKey(EntryKey(server, database, user));
    job.setInsecureFallback(false);
    job.setTextData(QString::fromStdString(password));
    RunJob(job);
    if (job.error() == QKeychain::NoError) return true;
    error = Explain(job);
    return false;
}

bool TPasswordStore::Remove(const std::string& server, const std::string& database, const std::string& user,
                            std::string& error) {
    QKeychain::DeletePasswordJob job(Service);
    job.setKey(EntryKey(server, database, user));
    job.setInsecureFallback(false);
    RunJob(job);
    if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound) return true;
    error = Explain(job);
    return false;
}

}  // namespace Viewer
