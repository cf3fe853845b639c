// qpx-server: the application server of the fixed-asset register (remote data module
// QPX00200.rdmBem). See usage() for the commands.
#include "Allocator.h"
#include "audit/Admin.h"
#include "audit/History.h"
#include "methods/PhotoMethods.h"
#include "methods/TaxFileMethods.h"
#include "rpc/Dispatcher.h"
#include "rpc/HttpServer.h"
#include "rpc/MethodRegistry.h"
#include "rpc/Password.h"
#include "rpc/SessionStore.h"
#include "schema/Schema.h"
#include "store/Connection.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QSaveFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTextStream>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace qpx;

namespace {

const char *const DemoOperator = "000000000099"; // twelve digits, as every operator code
constexpr int DemoPasswordLength = 20;

// Goes to stderr, so that stdout carries only a command's results. Callers write "return usage(),
// fail(...)": the comma operator prints the help first, then the reason, and returns fail's 1.
void usage()
{
    std::fputs(
        "uso:\n"
        "  qpx-server init   --db DSN [--demo] [--password-file ARQUIVO]\n"
        "  qpx-server serve  --db DSN [--listen 127.0.0.1:PORTA] [--threads N] [--timeout SEGUNDOS]\n"
        "                    [--session-check SEGUNDOS] [--connections-per-address N] [--max-foto KIB]\n"
        "                    [--tls-cert ARQUIVO.pem --tls-key ARQUIVO.pem] [--allow-plain-http]\n"
        "                    (fora de 127.0.0.1/::1 exige TLS, ou --allow-plain-http numa rede já protegida)\n"
        "                    [--trusted-proxy ENDERECO[/BITS][,…]]\n"
        "                    (a página de contagem pelo celular fica em https://HOST:PORTA/m/;\n"
        "                     sem TLS, só com --allow-plain-http)\n"
        "  qpx-server passwd --db DSN --operator CODIGO   (senha lida da entrada padrão)\n"
        "  qpx-server export blocog|blocof --db DSN --empresa 01 --competencia MM/AAAA --saida ARQUIVO\n"
        "  qpx-server operator add --db DSN --operator CODIGO --name NOME [--admin S|N]\n"
        "  qpx-server operator rights --db DSN --operator CODIGO (--company EMPRESA --rights LETRAS | --admin S|N)\n"
        "                    (LETRAS de CIAEFRT: Consultar Incluir Alterar Excluir Fechar Reabrir Tributos; - nenhum)\n"
        "  qpx-server operator deactivate --db DSN --operator CODIGO\n"
        "  qpx-server operator list --db DSN\n"
        "  qpx-server history verify --db DSN   (saída 0: íntegro; 3: alterado, com o primeiro registro)\n"
        "DSN: sqlite:ARQUIVO | postgresql://usuario@host:porta/banco | \"host=… port=… dbname=… user=…\"\n",
        stderr);
}

// Returns the exit status 1 so that a command can report and leave in one statement. The other
// statuses are 0 for success, 2 for a call without a command and 3 for a broken history chain.
int fail(const QString &message)
{
    std::fprintf(stderr, "qpx-server: %s\n", message.toUtf8().constData());
    return 1;
}

// --name value pairs and bare --flags after the command word.
struct Options {
    // A name given twice keeps its last value, since insert() replaces. A name that was not given
    // is simply absent, and the commands use contains() where that differs from an empty value.
    QHash<QString, QString> values;
    QSet<QString> flags;
    // Each command passes its own sets of names, so an option of another command is refused as
    // unknown. With "--db" valued and "--demo" bare, "--db X --demo" gives values {--db: X} and
    // flags {--demo}. Parsing stops at the first bad argument; *error is written only then.
    bool parse(const QStringList &args, const QSet<QString> &valued, const QSet<QString> &bare, QString *error)
    {
        for (int i = 0; i < args.size(); ++i) {
            const QString &a = args[i];
            if (bare.contains(a)) {
                flags.insert(a);
            } else if (valued.contains(a)) {
                if (i + 1 >= args.size()) {
                    *error = QStringLiteral("falta o valor de %1").arg(a);
                    return false;
                }
                // The next argument is taken as it stands, even when it begins with a dash, which
                // is how "--rights -" gets its value. The increment keeps it from being read again
                // as an option.
                values.insert(a, args[++i]);
            } else {
                *error = QStringLiteral("opção desconhecida: %1").arg(a);
                return false;
            }
        }
        return true;
    }
};

// Opens the one named connection of the commands that run once and end; runServe uses
// threadConnection() instead. *dsn is filled before the connection is tried, because the message
// and later the callers need its description and dialect.
bool openDatabase(const QString &dsnText, store::Dsn *dsn, QSqlDatabase *db, QString *error)
{
    if (!store::Dsn::parse(dsnText, dsn, error))
        return false;
    *db = store::openConnection(*dsn, QStringLiteral("qpx-main"), error);
    if (!db->isOpen()) {
        *error = QStringLiteral("não foi possível abrir %1: %2").arg(dsn->describe(), *error);
        return false;
    }
    return true;
}

// Stores the new hash and ends the operator's sessions in one transaction: a token taken
// with the old password works no longer, on any server process.
bool setOperatorPassword(QSqlDatabase &db, store::Dialect dialect, const QString &code, const QString &secret,
                         QString *error)
{
    // Every return before commit() leaves the transaction uncommitted, so the new hash and the end
    // of the sessions take effect together or not at all. New steps that must share that fate
    // belong between here and commit().
    store::Transaction tx(db, dialect);
    if (!tx.isActive()) {
        *error = QStringLiteral("banco de dados ocupado; nada foi alterado");
        return false;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE OPERADOR SET HASHSENHA = ? WHERE CDOPERADOR = ?"));
    q.addBindValue(rpc::password::hash(secret));
    q.addBindValue(code);
    if (!q.exec()) {
        *error = QStringLiteral("falha ao gravar a senha");
        return false;
    }
    // An UPDATE that matches no row is no error to SQL, so an unknown code shows only in the
    // count.
    if (q.numRowsAffected() != 1) {
        *error = QStringLiteral("operador %1 não cadastrado").arg(code);
        return false;
    }
    try {
        // Runs on the same connection, hence inside tx. Done after the commit, a failure here
        // would leave old tokens working beside the new password.
        rpc::SessionStore::endSessionsOf(db, code);
    } catch (const std::exception &) { // the store's failure
        *error = QStringLiteral("falha ao encerrar as sessões do operador; nada foi alterado");
        return false;
    }
    if (!tx.commit()) {
        *error = QStringLiteral("falha ao gravar a senha");
        return false;
    }
    return true;
}

// With XDG_CONFIG_HOME=/srv/conf the result is /srv/conf/qpx/demo-password; unset or empty, it is
// .config/qpx/demo-password under the home folder.
QString defaultPasswordFile()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/qpx/demo-password");
}

// Creates the missing folders of dir readable by their owner only; existing ones stay as they are.
bool makePrivateFolders(const QString &dir)
{
    if (QFileInfo(dir).isDir())
        return true;
    // Goes up until a folder exists, then creates downwards on the way back: for /a/b/c with only
    // /a present, b is made first, then c. The root is its own parent, so the comparison with dir
    // ends the recursion there.
    const QString parent = QFileInfo(dir).absolutePath();
    if (parent != dir && !makePrivateFolders(parent))
        return false;
    // EEXIST is accepted when the name is a folder, as another process may have created it since
    // the test above; a plain file of that name still fails.
    return ::mkdir(QFile::encodeName(dir).constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(dir).isDir());
}

// Writes the secret to a file only its owner can read; the folder is created private too.
bool writeSecretFile(const QString &path, const QString &secret, QString *error)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!makePrivateFolders(dir)) {
        *error = QStringLiteral("não foi possível criar a pasta %1").arg(dir);
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes the call fail when the last part of the path is a symbolic link, so the
    // secret is not written to wherever a link points. O_TRUNC drops an earlier password, and
    // O_CLOEXEC keeps the descriptor from programs started later.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error =
            QStringLiteral("não foi possível gravar %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QByteArray data = secret.toUtf8() + '\n';
    // The mode given to open() counts only when the file is created; fchmod() narrows one that
    // already existed. It comes first in the condition, so that if it fails the secret is not
    // written at all. A short write counts as failure too.
    const bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::close(fd);
    if (!ok)
        *error = QStringLiteral("não foi possível gravar %1").arg(path);
    return ok;
}

// Prepares the schema and, with --demo, the sample data and a password for the demonstration
// operator. The order matters: the tables must exist before fillDemo(), and the operator's row
// before setOperatorPassword(), which fails when its UPDATE finds none.
int runInit(const QStringList &args)
{
    Options o;
    QString error;
    if (!o.parse(args, {"--db", "--password-file"}, {"--demo"}, &error))
        return usage(), fail(error);
    store::Dsn dsn;
    QSqlDatabase db;
    if (!openDatabase(o.values.value("--db"), &dsn, &db, &error))
        return fail(error);
    if (!schema::migrate(db, dsn.dialect, &error))
        return fail(QStringLiteral("falha ao criar o esquema: %1").arg(error));
    if (!schema::upgradeDemoOperator(db, dsn.dialect, &error))
        return fail(QStringLiteral("falha ao atualizar o operador de demonstração: %1").arg(error));
    if (!o.flags.contains("--demo")) {
        std::printf("esquema pronto em %s\n", dsn.describe().toUtf8().constData());
        return 0;
    }
    if (!schema::fillDemo(db, dsn.dialect, &error))
        return fail(QStringLiteral("falha ao gravar os dados de demonstração: %1").arg(error));
    // Each run with --demo that gets this far draws a new password, which replaces the previous
    // one and ends the operator's sessions. It is never printed: the output names only the file
    // that holds it.
    const QString secret = rpc::password::generate(DemoPasswordLength);
    if (!setOperatorPassword(db, dsn.dialect, QString::fromLatin1(DemoOperator), secret, &error))
        return fail(error);
    const QString file = o.values.value("--password-file", defaultPasswordFile());
    if (!writeSecretFile(file, secret, &error))
        return fail(error);
    std::printf("dados de demonstração prontos; senha do operador %s em %s\n", DemoOperator,
                QFileInfo(file).absoluteFilePath().toUtf8().constData());
    return 0;
}

// Reads one line, with the echo off when stdin is a terminal; from a pipe or file there is no
// prompt and nothing to restore. At end of input the result is empty, which runPasswd refuses.
// Apart from the line ending nothing is trimmed, so spaces count as part of the password.
QString readSecretFromStdin()
{
    termios saved{};
    const bool tty = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        std::fputs("Senha: ", stderr);
        // Works on a copy, because saved must keep the original settings for the second
        // tcsetattr(). TCSAFLUSH also discards what was typed before the prompt, so stray keys do
        // not become part of the password.
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter key was not echoed either, so the cursor is still on the prompt's line.
        std::fputs("\n", stderr);
    }
    // getline() removes only the '\n'; input with CRLF endings would otherwise leave a '\r' in the
    // password that nobody could type at a login.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

int runPasswd(const QStringList &args)
{
    Options o;
    QString error;
    if (!o.parse(args, {"--db", "--operator"}, {}, &error))
        return usage(), fail(error);
    // Trimmed and put in upper case, as in runOperator, so both commands look for the same code
    // however it was typed. The password below gets no such treatment.
    const QString code = o.values.value("--operator").trimmed().toUpper();
    if (code.isEmpty())
        return usage(), fail(QStringLiteral("informe --operator"));
    store::Dsn dsn;
    QSqlDatabase db;
    if (!openDatabase(o.values.value("--db"), &dsn, &db, &error))
        return fail(error);
    // Asked for only once the database is open, so a wrong DSN is reported before anyone types a
    // password. The three checks that follow come before the first write, which is why their
    // messages can say that nothing was changed.
    const QString secret = readSecretFromStdin();
    if (secret.isEmpty())
        return fail(QStringLiteral("senha vazia; nada foi alterado"));
    if (!rpc::password::acceptable(secret))
        return fail(QStringLiteral("a senha não pode conter o caractere NUL; nada foi alterado"));
    if (secret.size() < rpc::password::MinLength)
        return fail(
            QStringLiteral("a senha deve ter ao menos %1 caracteres; nada foi alterado").arg(rpc::password::MinLength));
    if (!setOperatorPassword(db, dsn.dialect, code, secret, &error))
        return fail(error);
    std::printf("senha do operador %s alterada\n", code.toUtf8().constData());
    return 0;
}

// The first argument is the action and the rest are options. One set of names serves all the
// actions, so an option that an action does not use is accepted and has no effect. Every action
// but list needs --operator.
int runOperator(const QStringList &args)
{
    const QString action = args.value(0);
    Options o;
    QString error;
    if (!o.parse(args.mid(1), {"--db", "--operator", "--name", "--company", "--rights", "--admin"}, {}, &error))
        return usage(), fail(error);
    const QString code = o.values.value("--operator").trimmed().toUpper();
    if (action != QLatin1String("list") && code.isEmpty())
        return usage(), fail(QStringLiteral("informe --operator"));
    store::Dsn dsn;
    QSqlDatabase db;
    if (!openDatabase(o.values.value("--db"), &dsn, &db, &error))
        return fail(error);
    if (action == QLatin1String("add")) {
        const QString admin = o.values.value("--admin", QStringLiteral("N")).toUpper();
        if (!audit::addOperator(db, dsn.dialect, code, o.values.value("--name"), admin == QLatin1String("S"), &error))
            return fail(error);
        std::printf("operador %s cadastrado; defina a senha com qpx-server passwd\n", code.toUtf8().constData());
        return 0;
    }
    if (action == QLatin1String("rights")) {
        // Either --admin or the pair --company and --rights will do, and both may come in one
        // command; --admin is then applied first, in a call of its own. Here the value must be S
        // or N, since anything else would otherwise read as N and take the administrator flag
        // away.
        if (o.values.contains("--admin")) {
            const QString admin = o.values.value("--admin").toUpper();
            if (admin != QLatin1String("S") && admin != QLatin1String("N"))
                return fail(QStringLiteral("--admin espera S ou N"));
            if (!audit::setAdministrator(db, dsn.dialect, code, admin == QLatin1String("S"), &error))
                return fail(error);
        }
        if (o.values.contains("--company") || o.values.contains("--rights")) {
            const QString company = o.values.value("--company").trimmed();
            QString letters = o.values.value("--rights").trimmed();
            // The company must have text, but --rights need only be present: an empty value is a
            // valid request for no rights. "-" is the visible way to write it and is turned into
            // the empty string below.
            if (company.isEmpty() || !o.values.contains("--rights"))
                return usage(), fail(QStringLiteral("informe --company e --rights"));
            if (letters == QLatin1String("-"))
                letters.clear();
            if (!audit::setRights(db, dsn.dialect, code, company, letters, &error))
                return fail(error);
        } else if (!o.values.contains("--admin")) {
            return usage(), fail(QStringLiteral("informe --company e --rights, ou --admin"));
        }
        std::printf("direitos do operador %s alterados\n", code.toUtf8().constData());
        return 0;
    }
    if (action == QLatin1String("deactivate")) {
        if (!audit::deactivateOperator(db, dsn.dialect, code, &error))
            return fail(error);
        std::printf("operador %s inativo; suas sessões foram encerradas\n", code.toUtf8().constData());
        return 0;
    }
    if (action == QLatin1String("list")) {
        const QStringList lines = audit::listOperators(db, &error);
        // Failure is told by the error text and not by the list, which may be empty without one.
        if (!error.isEmpty())
            return fail(error);
        for (const QString &line : lines)
            std::printf("%s\n", line.toUtf8().constData());
        return 0;
    }
    return usage(), fail(QStringLiteral("operator espera add, rights, deactivate ou list"));
}

int runHistory(const QStringList &args)
{
    Options o;
    QString error;
    // The || stops at a wrong or absent action without calling parse(), so error is still empty
    // and the message falls back to naming "verify". When parse() itself fails, its own reason is
    // shown.
    if (args.value(0) != QLatin1String("verify") || !o.parse(args.mid(1), {"--db"}, {}, &error))
        return usage(), fail(error.isEmpty() ? QStringLiteral("history espera verify") : error);
    store::Dsn dsn;
    QSqlDatabase db;
    if (!openDatabase(o.values.value("--db"), &dsn, &db, &error))
        return fail(error);
    audit::ChainCheck check;
    try {
        check = audit::verifyChain(db, dsn.dialect);
    } catch (const std::exception &e) {
        return fail(QStringLiteral("não foi possível ler o histórico: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!check.intact) {
        std::printf("histórico violado no registro %lld: %s\n", check.firstBroken, check.why.toUtf8().constData());
        // A status of its own lets a script tell a chain that was read and does not follow (3)
        // from one that could not be read (1).
        return 3;
    }
    std::printf("histórico íntegro: %lld registro(s)\n", check.rows);
    return 0;
}

// The tax-book file of a closed month, written whole or not at all (a temporary file renamed
// over the target when complete).
int runExport(const QStringList &args)
{
    if (args.isEmpty())
        return usage(), fail(QStringLiteral("informe o arquivo: blocog ou blocof"));
    const QString what = args[0].toLower();
    if (what != QLatin1String("blocog") && what != QLatin1String("blocof"))
        return usage(), fail(QStringLiteral("arquivo desconhecido: %1 (blocog ou blocof)").arg(args[0]));
    Options o;
    QString error;
    if (!o.parse(args.mid(1), {"--db", "--empresa", "--competencia", "--saida"}, {}, &error))
        return usage(), fail(error);
    // --db is not in this loop: Dsn::parse, called by openDatabase, judges it.
    for (const char *required : {"--empresa", "--competencia", "--saida"})
        if (o.values.value(QLatin1String(required)).trimmed().isEmpty())
            return usage(), fail(QStringLiteral("informe %1").arg(QLatin1String(required)));
    store::Dsn dsn;
    QSqlDatabase db;
    if (!openDatabase(o.values.value("--db"), &dsn, &db, &error))
        return fail(error);
    methods::TaxFile file;
    // The whole content is built in memory before the disk is touched. A MethodError carries a
    // message meant for the user and is shown as it is; other failures get a general text.
    try {
        file = methods::makeTaxFile(db, dsn.dialect,
                                    what == QLatin1String("blocog") ? methods::TaxFileKind::BlockG
                                                                    : methods::TaxFileKind::BlockF,
                                    o.values.value("--empresa"), o.values.value("--competencia"));
    } catch (const rpc::MethodError &e) {
        return fail(e.message());
    } catch (const std::exception &) { // the store's failure, already logged
        return fail(QStringLiteral("falha ao ler o banco de dados; nenhum arquivo foi gravado"));
    }
    // Recorded before the file is written: if the history cannot take the entry, the command ends
    // and no file appears without its record. Swapping the two steps would lose that rule. The
    // operator is empty because a command line has no login; commandLineOrigin() takes the place
    // of the address.
    if (!methods::recordTaxFile(db, dsn.dialect, {}, audit::commandLineOrigin(),
                                what == QLatin1String("blocog") ? methods::TaxFileKind::BlockG
                                                                : methods::TaxFileKind::BlockF,
                                o.values.value("--empresa"), o.values.value("--competencia"), file.bytes, &error))
        return fail(QStringLiteral("não foi possível registrar o arquivo no histórico (%1); nenhum arquivo foi gravado")
                        .arg(error));
    const QString target = o.values.value("--saida");
    QSaveFile out(target);
    // The target changes only at commit(). If opening or writing fails, the || chain stops before
    // it, QSaveFile discards its temporary file, and an earlier file of that name stays as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size() || !out.commit())
        return fail(QStringLiteral("não foi possível gravar %1: %2").arg(target, out.errorString()));
    std::printf("%s gravado (%lld bytes)\n", QFileInfo(target).absoluteFilePath().toUtf8().constData(),
                static_cast<long long>(file.bytes.size()));
    return 0;
}

// Addresses whose traffic never leaves the machine.
bool isLoopback(const QString &host)
{
    const QHostAddress a(host);
    return !a.isNull() && a.isLoopback();
}

// Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8421" gives the
// host "::1", without brackets, and the port 8421. A text without a colon, or with nothing before
// it, is refused. *host and *port may already be written when the result is false, so use them
// only on true.
bool parseListen(const QString &text, QString *host, int *port)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    bool ok = false;
    *host = text.left(colon);
    if (host->startsWith('[') && host->endsWith(']'))
        *host = host->mid(1, host->size() - 2);
    *port = text.mid(colon + 1).toInt(&ok);
    // Port 0 is allowed and leaves the choice to the system; the number really in use is known
    // from server.port() after bind().
    return ok && *port >= 0 && *port <= 65535;
}

// Checks all the options first, then raises the descriptor limit, builds the registry, blocks the
// signals, binds, and only then starts the stopper thread and serves. Each failure up to bind()
// can therefore simply return. An option that is not given keeps the default of HttpOptions.
int runServe(const QStringList &args)
{
    boundAllocator();
    Options o;
    QString error;
    if (!o.parse(args,
                 {"--db", "--listen", "--threads", "--timeout", "--session-check", "--tls-cert", "--tls-key",
                  "--connections-per-address", "--max-foto", "--trusted-proxy"},
                 {"--allow-plain-http"}, &error))
        return usage(), fail(error);
    store::Dsn dsn;
    if (!store::Dsn::parse(o.values.value("--db"), &dsn, &error))
        return fail(error);
    {
        // Fails early, with the reason, when the database cannot be reached.
        QSqlDatabase probe = store::threadConnection(dsn, &error);
        if (!probe.isOpen())
            return fail(QStringLiteral("não foi possível abrir %1: %2").arg(dsn.describe(), error));
    }
    rpc::HttpOptions http;
    if (!parseListen(o.values.value("--listen", "127.0.0.1:8421"), &http.host, &http.port))
        return fail(QStringLiteral("--listen espera HOST:PORTA"));
    http.tlsCertFile = o.values.value("--tls-cert");
    http.tlsKeyFile = o.values.value("--tls-key");
    // Comparing the two isEmpty() results refuses one option without the other. Both absent means
    // plain HTTP, both present TLS.
    if (http.tlsCertFile.isEmpty() != http.tlsKeyFile.isEmpty())
        return fail(QStringLiteral("--tls-cert e --tls-key vão juntos"));
    // Logins carry passwords: outside this machine they travel only over TLS, unless the
    // administrator says the network is already protected (a VPN).
    const bool plainOutside = http.tlsCertFile.isEmpty() && !isLoopback(http.host);
    http.plainHttpPages = o.flags.contains("--allow-plain-http");
    if (plainOutside && !o.flags.contains("--allow-plain-http"))
        return fail(QStringLiteral("%1 não é um endereço local: sem --tls-cert e --tls-key as senhas passariam "
                                   "sem criptografia. Informe o certificado ou, numa rede já protegida (VPN), "
                                   "--allow-plain-http.")
                        .arg(http.host));
    if (o.values.contains("--connections-per-address")) {
        bool ok = false;
        // toInt() gives 0 and ok = false for text that is not a whole number or does not fit, so
        // ok and the range are both tested. The numeric options below follow the same pattern.
        http.maxConnectionsPerAddress = o.values.value("--connections-per-address").toInt(&ok);
        if (!ok || http.maxConnectionsPerAddress < 1 || http.maxConnectionsPerAddress > 100000)
            return fail(QStringLiteral("--connections-per-address espera um número de 1 a 100000"));
    }
    // Balancers (addresses or networks) whose connections open with a PROXY protocol line
    // naming the client; nobody unless given.
    for (const QString &proxy : o.values.value("--trusted-proxy").split(QLatin1Char(','), Qt::SkipEmptyParts))
        http.trustedProxies.append(proxy.trimmed());
    if (o.values.contains("--threads")) {
        bool ok = false;
        http.threads = o.values.value("--threads").toInt(&ok);
        if (!ok || http.threads < 1 || http.threads > 256)
            return fail(QStringLiteral("--threads espera um número de 1 a 256"));
    }

    if (o.values.contains("--timeout")) {
        bool ok = false;
        const int seconds = o.values.value("--timeout").toInt(&ok);
        if (!ok || seconds < 1 || seconds > 3600)
            return fail(QStringLiteral("--timeout espera segundos, de 1 a 3600"));
        http.readTimeoutSec = http.writeTimeoutSec = seconds;
        // The keep-alive time is only ever lowered: if it were 15, a timeout of 5 would make it 5,
        // and one of 60 would leave it at 15.
        http.keepAliveSec = std::min(http.keepAliveSec, seconds);
    }

    // How long a process trusts its cached sessions before reading SESSAO again: the most a
    // logout, password change or deactivation elsewhere takes to be seen here. 0: at once.
    std::chrono::seconds sessionCheck(0);
    if (o.values.contains("--session-check")) {
        bool ok = false;
        const int seconds = o.values.value("--session-check").toInt(&ok);
        // Unlike the other numbers, 0 is valid here, as it means that the cache is not trusted at
        // all.
        if (!ok || seconds < 0 || seconds > 3600)
            return fail(QStringLiteral("--session-check espera segundos, de 0 a 3600"));
        sessionCheck = std::chrono::seconds(seconds);
    }

    if (o.values.contains("--max-foto")) {
        bool ok = false;
        const qint64 kib = o.values.value("--max-foto").toLongLong(&ok);
        // The limit is given in KiB and passed on in bytes: the largest value, 40960, is 40 MiB,
        // or 41943040 bytes.
        if (!ok || kib < 1 || kib > 40 * 1024)
            return fail(QStringLiteral("--max-foto espera KiB, de 1 a 40960"));
        methods::setPhotoLimit(kib * 1024);
    }
    // Idle connections cost a descriptor each, not a thread: allow as many as the system does.
    rlimit files{};
    // A process may raise its soft limit up to the hard one without special rights. Should a call
    // fail, the server goes on with the limit it had.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    // Each of these four objects is built from earlier ones, and as locals they are destroyed in
    // reverse order, the server first. Keep the declarations in this order.
    rpc::MethodRegistry registry;
    try {
        // Done before bind(), so a registration error ends the program before any client can
        // connect.
        rpc::registerAllMethods(registry);
    } catch (const std::logic_error &e) {
        return fail(QString::fromUtf8(e.what()));
    }
    rpc::SessionStore sessions(std::chrono::hours(8), sessionCheck);
    rpc::Dispatcher dispatcher(registry, sessions, dsn);
    rpc::HttpServer server(dispatcher, http);

    // SIGINT/SIGTERM end the server cleanly; they are taken by one thread with sigwait.
    sigset_t stopSignals;
    // sigwait() needs its signals blocked, or their default action would end the process at once.
    // Threads inherit the mask of the one that creates them, so this must come before the stopper
    // thread and serve(): a thread left unblocked could receive the signal instead.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed would raise SIGPIPE and end the whole process;
    // ignored, it becomes an ordinary error of that one write.
    std::signal(SIGPIPE, SIG_IGN);

    // Must come before the stopper thread exists: returning with a std::thread not yet joined
    // would terminate the program.
    if (!server.bind(&error))
        return fail(error);
    std::printf("listening on %s:%d\n", http.host.toUtf8().constData(), server.port());
    // When stdout is a pipe or a file it is buffered in blocks, and a program waiting for this
    // line would not see it while the server runs.
    std::fflush(stdout);
    qInfo().noquote() << "serving" << dsn.describe() << "with" << http.threads << "workers"
                      << (http.tlsCertFile.isEmpty() ? "over plain HTTP" : "over TLS");
    if (plainOutside)
        qWarning().noquote() << "listening on" << http.host
                             << "over plain HTTP (--allow-plain-http): passwords and data cross the network "
                                "unencrypted";

    // Waits for one of the two signals and asks the server to stop, which lets serve() return
    // below. It uses stopSignals and server by reference, so it has to be joined before this
    // function ends.
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.stop();
    });
    const bool ok = server.serve();
    if (stopper.joinable()) {
        // After a real signal the thread has already left sigwait(), and the extra SIGTERM does no
        // harm because it is blocked. When serve() ended by itself, join() would wait forever
        // without it; stop() is then called after serve() has returned.
        pthread_kill(stopper.native_handle(), SIGTERM); // wakes it when serve() ended by itself
        stopper.join();
    }
    return ok ? 0 : 1;
}

} // namespace

// Removes the command word and hands the rest to the function of that command, whose result
// becomes the exit status. The QCoreApplication is created first and outlives them all, as Qt's
// database drivers expect.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qpx-server"));
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd HH:mm:ss.zzz} %{type} %{message}"));
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        usage();
        // Asking for help is a success; giving no command prints the same text but ends with 2.
        return args.isEmpty() ? 2 : 0;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("init"))
        return runInit(args);
    if (command == QLatin1String("serve"))
        return runServe(args);
    if (command == QLatin1String("passwd"))
        return runPasswd(args);
    if (command == QLatin1String("export"))
        return runExport(args);
    if (command == QLatin1String("operator"))
        return runOperator(args);
    if (command == QLatin1String("history"))
        return runHistory(args);
    usage();
    return fail(QStringLiteral("comando desconhecido: %1").arg(command));
}
