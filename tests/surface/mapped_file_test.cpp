// A mapped file cut short by another program while it is read must not stop the program:
// the lost pages read as zeros and the mapping says it changed; faults elsewhere keep
// their usual outcome.
#include "surface/mapped_file.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

QByteArray pages(long page, int n)
{
    QByteArray text;
    for (int k = 0; k < n; ++k)
        text.append(QByteArray(static_cast<int>(page), static_cast<char>('a' + k)));
    return text + "tail";
}

} // namespace

TEST(MappedFile, PagesCutAwayReadAsZerosAndTheMappingSaysSo)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    QTemporaryDir dir;
    QFile f(dir.filePath("cut.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray text = pages(page, 3);
    ASSERT_EQ(f.write(text), text.size());
    ASSERT_TRUE(f.flush());
    {
        const auto map = MappedFile::map(f.handle(), static_cast<std::size_t>(text.size()));
        ASSERT_TRUE(map);
        ASSERT_EQ(map->size(), static_cast<std::size_t>(text.size()));
        EXPECT_EQ(QByteArray(map->data(), text.size()), text);
        EXPECT_FALSE(map->changed());
        ASSERT_TRUE(f.resize(page)); // another program cuts the file to its first page
        const volatile char* d = map->data();
        EXPECT_EQ(d[0], 'a');
        EXPECT_EQ(d[page - 1], 'a');
        EXPECT_EQ(d[page + 7], '\0');
        EXPECT_EQ(d[2 * page + 1], '\0');
        EXPECT_EQ(d[3 * page + 2], '\0'); // the part page at the end
        EXPECT_TRUE(map->changed());
    }
    // A later mapping starts unchanged, and several at once keep their own marks.
    const auto whole = MappedFile::map(f.handle(), static_cast<std::size_t>(page));
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->changed());
    EXPECT_EQ(whole->data()[page - 1], 'a');
    EXPECT_FALSE(whole->changed());
    EXPECT_FALSE(MappedFile::map(f.handle(), 0));
    EXPECT_FALSE(MappedFile::map(-1, 10));
}

TEST(MappedFileDeathTest, BusErrorsOutsideTheMappingsKeepTheirOutcome)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    QTemporaryDir dir;
    QFile f(dir.filePath("kept.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(pages(page, 1)), page + 4);
    ASSERT_TRUE(f.flush());
    const auto map = MappedFile::map(f.handle(), static_cast<std::size_t>(page + 4)); // the handler is in place
    ASSERT_TRUE(map);
    EXPECT_EXIT(::raise(SIGBUS), ::testing::KilledBySignal(SIGBUS), "");
    // A mapping of the program's own that loses its page faults as it would without ours.
    EXPECT_EXIT(
        {
            void* own = ::mmap(nullptr, static_cast<std::size_t>(2 * page), PROT_READ, MAP_PRIVATE, f.handle(), 0);
            if (own == MAP_FAILED || !f.resize(0))
                std::_Exit(3);
            std::_Exit(static_cast<const volatile char*>(own)[page / 2] == 0 ? 4 : 5);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_FALSE(map->changed());
}
