// The real host, offscreen, against a real server with the demo data: it logs in, opens the
// asset register and saves a picture of its window.
#include "HostRun.h"
#include "support/ServerProcess.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using qpx::test::ServerProcess;
using qpx::test::TempSqlite;

// Gives each test its own folder, database and running server. The members are destroyed in
// reverse order, so the server goes before the database and the folder it was started with.
class HostSmoke : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        passwordFile = dir.filePath(QStringLiteral("demo-password"));
        QString error;
        // init() comes before start(): it prepares the database and leaves the operator's password
        // in passwordFile, which the host later reads.
        ASSERT_TRUE(ServerProcess::init(db.dsn(), passwordFile, &error)) << error.toStdString();
        ASSERT_TRUE(server.start(db.dsn(), &error)) << error.toStdString();
    }
    QStringList loginArgs() const
    {
        // The port is known only once the server has started, so this must not be called before
        // SetUp() is through.
        return {QStringLiteral("--server"),        QStringLiteral("127.0.0.1:%1").arg(server.port()),
                QStringLiteral("--operator"),      QStringLiteral("000000000099"),
                QStringLiteral("--password-file"), passwordFile};
    }

    QTemporaryDir dir;
    TempSqlite db;
    ServerProcess server;
    QString passwordFile;
};

TEST_F(HostSmoke, OpensTheAssetScreenAndSavesAScreenshot)
{
    const QString shot = QStringLiteral(QPX_BUILD_DIR "/screenshots/host.png");
    // The picture lies in the build folder and outlives the test; one left by an earlier run would
    // hide that this run saved none.
    QFile::remove(shot);
    QString err;
    const int rc = runHost(dir, loginArgs() + QStringList{QStringLiteral("--screenshot"), shot}, &err);
    ASSERT_EQ(rc, 0) << err.toStdString();

    QImage image(shot);
    ASSERT_FALSE(image.isNull()) << "no picture at " << shot.toStdString();
    EXPECT_GE(image.width(), 800);
    EXPECT_GE(image.height(), 600);
    EXPECT_GT(QFileInfo(shot).size(), 10 * 1024);
    // A real window has many colours (text, frames, buttons), not one flat fill.
    QSet<QRgb> colours;
    // Looks at one pixel in 49: a window of 800 by 600 gives 115 × 86 = 9890 samples.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8);
    EXPECT_FALSE(err.contains(QStringLiteral("erro:"))) << err.toStdString();
    // The password never shows in what the host prints.
    QFile pw(passwordFile);
    // readLine() keeps the line break and trimmed() drops it; with it left in, a password printed
    // in mid-line would go unnoticed.
    ASSERT_TRUE(pw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(err.contains(QString::fromUtf8(pw.readLine()).trimmed()));
}

TEST_F(HostSmoke, WrongPasswordEndsWithoutOpeningAnything)
{
    const QString wrong = dir.filePath(QStringLiteral("wrong"));
    QFile f(wrong);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not-the-password\n");
    f.close();
    QStringList args = loginArgs();
    // The path is an element of its own in the list, so replacing it leaves the --password-file
    // flag before it in place.
    args[args.indexOf(passwordFile)] = wrong;
    const QString shot = dir.filePath(QStringLiteral("never.png"));
    QString err;
    // 2 is the host's own exit code; a hang or a crash would come back from runHost() as -1 and
    // fail here.
    EXPECT_EQ(runHost(dir, args + QStringList{QStringLiteral("--screenshot"), shot}, &err), 2) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(shot));
    EXPECT_FALSE(err.contains(QStringLiteral("not-the-password")));
}

// The host loads the package from its own folder; a package that is missing or is not ours
// is refused with a message that names what is wrong, and no screen opens.
TEST_F(HostSmoke, RefusesAMissingOrForeignPackageByName)
{
    struct Case {
        const char *name;
        // Null means that no package is put into the folder.
        const char *packageFrom;
        const char *message;
    };
    // The foreign package is a genuine shared library under the package's name, so the second case
    // gets past loading and fails at the entry point.
    const Case cases[] = {
        {"missing", nullptr, "Não foi possível carregar o módulo libPKG_QPX00200.so"},
        {"foreign", "libqvl.so", "O módulo libPKG_QPX00200.so não exporta o ponto de entrada Initialize."},
    };
    const QString bin = QStringLiteral(QPX_BUILD_DIR "/bin/");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString exe = folder + QStringLiteral("/qpx-host");
        // The host is copied because it looks for the package beside itself; run from the build
        // folder it would not meet the case's package.
        ASSERT_TRUE(QFile::copy(bin + QStringLiteral("qpx-host"), exe));
        ASSERT_TRUE(QFile::copy(bin + QStringLiteral("libqvl.so"), folder + QStringLiteral("/libqvl.so")));
        if (c.packageFrom) {
            ASSERT_TRUE(
                QFile::copy(bin + QString::fromLatin1(c.packageFrom), folder + QStringLiteral("/libPKG_QPX00200.so")));
        }
        const QString shot = folder + QStringLiteral("/never.png");
        QString err;
        // The login arguments are good, so 4 marks the package as the cause, where the wrong
        // password above gave 2.
        EXPECT_EQ(runHost(dir, loginArgs() + QStringList{QStringLiteral("--screenshot"), shot}, &err, exe), 4)
            << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.message))) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(shot));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Qt expects an application object while processes run, so it is made before the first test
    // and outlives the last.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
