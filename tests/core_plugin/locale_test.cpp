// The writer and the reader must not follow LC_NUMERIC: Qt sets the process locale from the
// environment on Unix, and a German user would otherwise send 0,1 to the service.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core_plugin/json_value.h"

using qorv::plugin::JsonValue;
using qorv::plugin::parseJson;
using qorv::plugin::writeJson;

TEST(JsonLocale, CommaLocaleChangesNothing) {
    namespace fs = std::filesystem;
    if (std::system("command -v localedef >/dev/null 2>&1") != 0) GTEST_SKIP() << "localedef is not installed";
    char tmpl[] = "/tmp/qorv-locale-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir(tmpl);
    // localedef may warn (and exit non-zero) while still writing a usable locale.
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    [[maybe_unused]] const int rc = std::system(cmd.c_str());
    if (!fs::exists(dir / "de_DE.UTF-8" / "LC_NUMERIC")) {
        fs::remove_all(dir);
        GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
    }
    ::setenv("LOCPATH", dir.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");  // the locale really is in force

    EXPECT_EQ(writeJson(JsonValue(0.1)), "0.10000000000000001");
    EXPECT_EQ(writeJson(JsonValue::array({1.5, 1e21, 100.0})), "[1.5,1e+21,100]");
    EXPECT_EQ(*parseJson("1.5").asReal(), 1.5);
    EXPECT_EQ(*parseJson("[2.25e1]").asArray()->at(0).asReal(), 22.5);
    EXPECT_THROW(parseJson("1,5"), std::runtime_error);

    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    fs::remove_all(dir);
}
