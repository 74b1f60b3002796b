// A step that fails keeps nothing of what it read: the description's buffer
// (up to the cap) and its tree are released with the failure. Measured with
// AddressSanitizer's count of the bytes allocated, so only under it.

#include "Fixtures.h"

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNOK_COUNTS_ALLOCATIONS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VARNOK_COUNTS_ALLOCATIONS 1
#endif

#ifdef VARNOK_COUNTS_ALLOCATIONS
#include <cstddef>
// From the sanitizers' allocator interface, which not every compiler ships
// a header for.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace varnok {
namespace {

using namespace test;

TEST(FailedStepRelease, AFailedDescriptionLeavesNothingHeld)
{
#ifndef VARNOK_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "needs AddressSanitizer's allocation count";
#else
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("env.xml"));
    // A description of 24 MB that packs small.
    const QByteArray bulk = "<okvy_name>" + QByteArray(24 << 20, 'a') + "</okvy_name>";
    QByteArray sound = Description({Entry()});
    sound.replace("<okvy_name>Управління</okvy_name>", bulk);
    QByteArray unsound = sound;
    unsound.replace("<branches>", "<other>").replace("</branches>", "</other>");
    QByteArray malformed = sound;
    malformed.replace("</description_files>", "<unclosed></description_files>");
    struct Case {
        const char* name;
        QByteArray description;
        QString message;
    };
    const Case cases[] = {
        {"structure", unsound, "Помилкова структура внутрішнього XML"},
        {"reader", malformed, "Помилка читання даних розпакованного XML: "},
    };
    for (const Case& c : cases) {
        EnvelopeWorkspace workspace;
        EnvelopeHeader header;
        WriteBytes(path, Envelope(Outer(), c.description));
        ASSERT_EQ(workspace.OpenEnvelope(path, true, nullptr, header), QString());
        const size_t before = __sanitizer_get_current_allocated_bytes();
        RecordingTable table;
        EXPECT_TRUE(workspace.LoadDescription(table).startsWith(c.message)) << c.name;
        const size_t after = __sanitizer_get_current_allocated_bytes();
        EXPECT_LT(after, before + (1 << 20)) << c.name << ": " << (after - before) << " bytes still held";
    }
#endif
}

}  // namespace
}  // namespace varnok
