// The rules of the secure store kept as one protected file (the Windows
// store). The platform's file and protection calls are replaced by plain
// files and a marked-text "protection", so the rules run on every platform.
#include "core/storage/secret_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <string_view>

using namespace velora;

namespace {

// Stands in for encryption: protect() puts this prefix before the text and unprotect() demands and
// strips it. A test can therefore write a file that "decrypts" but holds broken content, or one
// that does not decrypt.
constexpr std::string_view kMark = "protected:";

class FakePlatform : public SecretFilePlatform
{
public:
    // Both switches are read at call time, so a test can store entries normally and turn failures
    // on afterwards through the same SecretFile.
    bool failReads = false;
    bool failDecryption = false;

    ReadResult readFile(const std::filesystem::path &path) override
    {
        // Checked before the disk is touched, so an existing file is reported as Failed and not as
        // Missing.
        if (failReads)
            return {ReadStatus::Failed, {}};
        QFile file(QString::fromStdString(path.string()));
        // Missing must stay distinct from Failed: an absent file is an empty store, as
        // entriesRoundTrip() expects of its first read, while a failed read has to surface as an
        // error.
        if (!file.exists())
            return {ReadStatus::Missing, {}};
        if (!file.open(QIODevice::ReadOnly))
            return {ReadStatus::Failed, {}};
        const QByteArray bytes = file.readAll();
        return {ReadStatus::Read, SecretBytes(bytes.begin(), bytes.end())};
    }
    bool replaceFile(const std::filesystem::path &path, const SecretBytes &bytes) override
    {
        QFile file(QString::fromStdString(path.string()));
        // The && order means nothing is written unless the open succeeded, and a short write
        // counts as failure.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
               && file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
    }
    bool moveAside(const std::filesystem::path &from, const std::filesystem::path &to) override
    {
        std::error_code error;
        // A POSIX rename silently replaces an existing target, so the refusal has to come first.
        // It is what pushes the caller on to the next free name, such as ".bad.2" when ".bad" is
        // taken.
        if (std::filesystem::exists(to, error))
            return false;
        std::filesystem::rename(from, to, error);
        return !error;
    }
    bool exists(const std::filesystem::path &path) override
    {
        std::error_code error;
        return std::filesystem::exists(path, error);
    }
    // Has three outcomes that the store must tell apart: an exception for a failure that may pass,
    // nullopt for bytes this protection did not produce, and the text itself.
    std::optional<std::string> unprotect(const SecretBytes &bytes) override
    {
        if (failDecryption)
            throw SecretFileError("Could not decrypt the secure store file.");
        const std::string text(bytes.begin(), bytes.end());
        // With a start position of 0, rfind can match only at the very beginning, so this is a
        // prefix test. For "damaged" it gives npos, which leads to nullopt.
        if (text.rfind(kMark, 0) != 0)
            return std::nullopt;
        return text.substr(kMark.size());
    }
    std::optional<SecretBytes> protect(const std::string &text) override
    {
        const std::string marked = std::string(kMark) + text;
        return SecretBytes(marked.begin(), marked.end());
    }
};

// Gives an empty array for a missing file as well as an empty one, so a match against non-empty
// content also proves that the file exists.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestSecretFile : public QObject
{
    Q_OBJECT

private slots:
    void entriesRoundTrip()
    {
        QTemporaryDir dir;
        FakePlatform platform;
        const SecretFile file(dir.filePath(QStringLiteral("secure-store.dat")).toStdString(), platform);
        // No file has been written yet, so this read must report an absent entry without throwing.
        QVERIFY(!file.read("a"));
        // Quotes, a backslash, a newline, a control byte and a two-byte UTF-8 letter would each
        // come back changed or break the parse if the stored text were not escaped properly.
        const std::string tricky = "p@ss \"quoted\" \\ back\nline \x01 w\xc3\xb6rd";
        file.write("a", tricky);
        file.write("b", "second");
        QCOMPARE(file.read("a"), std::optional<std::string>(tricky));
        file.remove("b");
        QVERIFY(!file.read("b"));
        // Counts what is left after the removal: "a" alone, so removing "b" neither kept it as an
        // empty entry nor took its neighbour along.
        QCOMPARE(file.load().size(), size_t(1));
    }

    // A passing read or decryption error is an error: the file is neither
    // replaced by a store that lost its other entries nor set aside, and once
    // reads work again every entry is there.
    void readErrorLeavesTheFileAlone_data()
    {
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<QString>("message");
        QTest::newRow("read") << true << QStringLiteral("Could not read the secure store file.");
        QTest::newRow("decryption") << false << QStringLiteral("Could not decrypt the secure store file.");
    }

    void readErrorLeavesTheFileAlone()
    {
        QFETCH(bool, readFails);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secure-store.dat"));
        FakePlatform platform;
        const SecretFile file(path.toStdString(), platform);
        file.write("a", "1");
        file.write("b", "2");
        const QByteArray before = contentOf(path);

        platform.failReads = readFails;
        // Exactly one switch is on in each row, so the message compared below shows which of the
        // two steps failed.
        platform.failDecryption = !readFails;
        try {
            file.read("a");
            QFAIL("a read error must fail the operation");
        } catch (const SecretFileError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
        // A write has to load the existing entries before it can store them with the new one. If
        // it took the failure for an empty store, "c" would replace both "a" and "b".
        QVERIFY_THROWS_EXCEPTION(SecretFileError, file.write("c", "3"));
        QCOMPARE(contentOf(path), before);
        // The whole folder listing is compared, so neither a ".bad" copy nor a leftover temporary
        // file can go unnoticed.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files) == QStringList{QStringLiteral("secure-store.dat")});

        platform.failReads = false;
        platform.failDecryption = false;
        QCOMPARE(file.read("a"), std::optional<std::string>("1"));
        QCOMPARE(file.read("b"), std::optional<std::string>("2"));
    }

    // A file that cannot be decrypted or parsed is kept under a ".bad" name
    // (never over an earlier one) and the store starts afresh.
    void unusableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("earlierBad");
        QTest::addColumn<QString>("keptAs");
        QTest::addColumn<QString>("problem");
        // This content lacks the mark, so unprotect() returns nullopt. The next row has the mark
        // but stops in the middle of its JSON, so it gets past unprotect() and fails in parsing.
        QTest::newRow("cannot be decrypted") << QByteArray("\x01\x02 another user's") << QByteArray() << QStringLiteral("secure-store.dat.bad")
                                             << QStringLiteral("could not be decrypted");
        QTest::newRow("cannot be parsed") << QByteArray("protected:{\"a\":") << QByteArray() << QStringLiteral("secure-store.dat.bad")
                                          << QStringLiteral("is damaged");
        QTest::newRow("earlier bad file kept") << QByteArray("damaged") << QByteArray("older") << QStringLiteral("secure-store.dat.bad.2")
                                               << QStringLiteral("could not be decrypted");
    }

    void unusableFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, earlierBad);
        QFETCH(QString, keptAs);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secure-store.dat"));
        put(path, content);
        // An empty earlierBad means that the row has no earlier file. With one present, moving to
        // ".bad" is refused and the file must end up as ".bad.2".
        if (!earlierBad.isEmpty())
            put(path + QStringLiteral(".bad"), earlierBad);
        FakePlatform platform;
        const SecretFile file(path.toStdString(), platform);

        try {
            file.read("a");
            QFAIL("an unusable file must fail the operation");
        } catch (const SecretFileError &e) {
            const QString message = QString::fromUtf8(e.what());
            // The error must name both the cause and the new file name, since that is how a user
            // can find the old content.
            QVERIFY2(message.contains(problem) && message.contains(keptAs), qPrintable(message));
        }
        QCOMPARE(contentOf(dir.filePath(keptAs)), content);
        if (!earlierBad.isEmpty())
            QCOMPARE(contentOf(path + QStringLiteral(".bad")), earlierBad);
        QVERIFY(!QFile::exists(path));

        // The unusable file has left the store's path, so this write starts from nothing, and the
        // load below must give this one entry.
        file.write("new", "entry");
        QCOMPARE(file.load(), (SecretEntries{{"new", "entry"}}));
        QCOMPARE(contentOf(dir.filePath(keptAs)), content);
    }
};

QTEST_GUILESS_MAIN(TestSecretFile)
#include "tst_secret_file.moc"
