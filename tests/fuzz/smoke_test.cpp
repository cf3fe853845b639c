// Replays the fuzz target's checked-in corpus through it, so that every ordinary build runs
// the readers over the inputs that once found faults (the fuzzer itself: -DQPX_FUZZ=ON).
#include <QDir>
#include <QFile>
#include <cstdint>
#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

TEST(WireFuzzCorpus, EveryInputIsReadWithoutFault)
{
    const QDir dir(QStringLiteral(QPX_FUZZ_CORPUS));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 10) << "corpus missing at " << QPX_FUZZ_CORPUS;
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = f.readAll();
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())),
                  0);
    }
}
