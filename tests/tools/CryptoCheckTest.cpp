// varnok-extract --check-crypto as support runs it: the stand-in found beside
// the program, missing, lacking an export, or failing its initialisation
// through its control file; the exit code, what each stream says and which
// library calls were made.

#include <varnok/eusign/EUSignCP.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kLoadFailed = QStringLiteral("Виникла помилка при завантаженні криптографічної бібліотеки");
const QString kStatus = QStringLiteral("Помилка ініціалізація криптографічної бібліотеки");
const QStringList kInitCalls = {"EUInitialize", "EUGetModeSettings", "EUSetUIMode -1", "EUSetModeSettings 0"};

struct CheckRun {
    int exitCode = -1;
    QString out;
    QString err;
    QStringList calls;
};

QString LibraryFileName()
{
    return QString::fromUtf8(varnok::eusign::PlatformLibraryFileName());
}

bool SameFile(const QString& a, const QString& b)
{
    return !a.isEmpty() && QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath();
}

class CryptoCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath("work"));
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }

    // A copy of the program in a folder of its own, with `library` as its
    // iit64/ crypto library, or no iit64/ at all when `library` is empty.
    QString ProgramCopy(const QString& folder, const QString& library)
    {
        const QDir programDir(Path(folder));
        EXPECT_TRUE(programDir.mkpath("."));
        const QString program = programDir.filePath(QFileInfo(VARNOK_EXTRACT_PATH).fileName());
        EXPECT_TRUE(QFile::copy(VARNOK_EXTRACT_PATH, program));
        if (!library.isEmpty()) {
            EXPECT_TRUE(programDir.mkpath("iit64"));
            EXPECT_TRUE(QFile::copy(library, programDir.filePath("iit64/" + LibraryFileName())));
        }
        return program;
    }

    // Runs the check from the folder "work", which holds no library, with a
    // control file that logs every call and holds `control`.
    CheckRun Run(const QString& program, const QStringList& control = {},
                 const QStringList& arguments = {"--check-crypto"})
    {
        const QString log = Path("calls.log");
        QFile::remove(log);
        QFile file(Path("control"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("log=" + log + "\n" + control.join('\n') + "\n").toUtf8());
        file.close();

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("EUSTANDIN_CONTROL", Path("control"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(Path("work"));
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        // A Windows console program ends its lines with CR LF.
        const auto text = [](const QByteArray& bytes) {
            return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        };
        CheckRun run{process.exitCode(), text(process.readAllStandardOutput()), text(process.readAllStandardError()), {}};
        QFile calls(log);
        if (calls.open(QIODevice::ReadOnly))
            run.calls = QString::fromUtf8(calls.readAll()).split('\n', Qt::SkipEmptyParts);
        return run;
    }

    QTemporaryDir dir_;
};

const char* const kLoadedFrom = "crypto library loaded from ";

TEST_F(CryptoCheck, LibraryBesideTheProgramLoadsInitialisesAndIsReleased)
{
    const CheckRun run = Run(VARNOK_EXTRACT_PATH);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QString());
    const QStringList lines = run.out.split('\n');
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    ASSERT_TRUE(lines[0].startsWith(kLoadedFrom)) << run.out.toStdString();
    const QString expected = QFileInfo(VARNOK_EXTRACT_PATH).dir().filePath("iit64/" + LibraryFileName());
    EXPECT_TRUE(SameFile(lines[0].mid(int(qstrlen(kLoadedFrom))), expected)) << run.out.toStdString();
    EXPECT_EQ(lines[1], "crypto library initialised");
    // The window's initialisation and its question at close, nothing else.
    EXPECT_EQ(run.calls, kInitCalls + QStringList{"EUIsPrivateKeyReaded"});
}

TEST_F(CryptoCheck, FailedInitialisationGivesTheWindowsMessageAndTheFileLoaded)
{
    struct Case {
        const char* forced;
        QString message;
        QStringList calls;
    };
    const Case cases[] = {
        {"result.EUInitialize=7", kLoadFailed + ": 7", {"EUInitialize"}},
        {"result.EUGetModeSettings=1", kLoadFailed, {"EUInitialize", "EUGetModeSettings", "EUFinalize"}},
        {"result.EUSetModeSettings=51", QStringLiteral("Помилка встановлення параметрів взаємодії з серверами ЦСК"),
         kInitCalls + QStringList{"EUFinalize"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forced);
        const CheckRun run = Run(VARNOK_EXTRACT_PATH, {c.forced});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "varnok-extract: " + c.message + "\n" + kStatus + "\n");
        ASSERT_TRUE(run.out.startsWith(kLoadedFrom)) << run.out.toStdString();
        EXPECT_FALSE(run.out.contains("initialised"));
        EXPECT_EQ(run.calls, c.calls);
    }
}

// The file tried, beside the program only, with the system's reason, after the
// message and the status line.
TEST_F(CryptoCheck, LibraryMissingOrIncompleteListsEveryFileTried)
{
    struct Case {
        const char* folder;
        QString library;
        const char* reason;  // part of the first file's line
    };
    const Case cases[] = {
        {"absent", QString(), nullptr},
        {"incomplete", QStringLiteral(NOFILESIGNER_LIBRARY), "EUGetFileSigner not exported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const CheckRun run = Run(ProgramCopy(c.folder, c.library));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, QString());
        EXPECT_EQ(run.calls, QStringList());
        const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 3) << run.err.toStdString();
        EXPECT_EQ(lines[0], "varnok-extract: " + kLoadFailed);
        EXPECT_EQ(lines[1], kStatus);
        const QString besideProgram =
            QDir::toNativeSeparators(QDir(Path(c.folder)).filePath("iit64/" + LibraryFileName()));
        EXPECT_TRUE(QDir::toNativeSeparators(lines[2]).startsWith(besideProgram + ": ", Qt::CaseInsensitive))
            << run.err.toStdString();
        if (c.reason != nullptr)
            EXPECT_TRUE(lines[2].endsWith(c.reason)) << run.err.toStdString();
        else
            EXPECT_GT(lines[2].size(), besideProgram.size() + 2) << "a reason follows the path";
        // Nothing is tried in the working folder.
        EXPECT_EQ(lines.size(), 3) << run.err.toStdString();
    }
}

TEST_F(CryptoCheck, TakesNoEnvelopeOrFolder)
{
    const CheckRun run = Run(VARNOK_EXTRACT_PATH, {}, {"--check-crypto", "envelope.xml", "out"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.startsWith("varnok-extract: --check-crypto takes no ENVELOPE or OUTDIR\n"))
        << run.err.toStdString();
    EXPECT_EQ(run.calls, QStringList());
    EXPECT_FALSE(QFileInfo::exists(Path("work/out")));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
