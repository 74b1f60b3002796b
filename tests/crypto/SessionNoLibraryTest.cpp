// The window's crypto routines when "iit64" holds a library that lacks an
// export: every initialisation fails with the load message, loading again
// each time, and nothing is ever called.

#include "ControlFile.h"

#include <varnok/CryptoSession.h>

#include <gtest/gtest.h>

namespace {

TEST(SessionWithoutLibrary, EveryAttemptFailsWithoutCalls)
{
    cryptotest::ControlFile control;
    varnok::CryptoSession session;
    const QString loadFailed =
        QString::fromUtf8("Виникла помилка при завантаженні криптографічної бібліотеки");
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(session.InitCrypto(), loadFailed);
        EXPECT_FALSE(session.CryptoLoaded());
        EXPECT_FALSE(session.CryptoInitialized());
    }
    QByteArray decrypted;
    EXPECT_FALSE(session.DevelopData("data", decrypted).isEmpty());
    EXPECT_EQ(session.PressReadKey(), varnok::KeyButtonOutcome::NotRead);
    session.ShowLibrarySettings();
    session.ReleaseAtClose();
    EXPECT_EQ(control.TakeLog(), std::vector<std::string>{});
}

}  // namespace
