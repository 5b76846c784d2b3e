/*
 * Parses short JSON texts and hands them to read_job_type, once with values it must accept and
 * once with values it must refuse. A type may come as a plain string or as an object whose single
 * key is the name and whose value is null. The error texts are compared in full, so their wording
 * is part of what is tested.
 */
#include "jobs/job_type.h"

#include <gtest/gtest.h>

namespace qb::jobs {
namespace {

TEST(DeserializeJobType, ReadsANameOrAUnitVariantObject)
{
    struct Case {
        const char* json;
        JobType type;
        std::string_view name;
    };
    for (const auto& test : std::vector<Case> { { R"("migration")", JobType::migration, "migration" },
             { R"("backup")", JobType::backup, "backup" }, { R"({"archive":null})", JobType::archive, "archive" } }) {
        SCOPED_TRACE(test.json);
        auto type = read_job_type(Json::parse(test.json));
        ASSERT_TRUE(type.ok()) << type.error().message;
        EXPECT_EQ(type.value(), test.type);
        EXPECT_EQ(job_type_name(test.type), test.name);
    }
}

TEST(DeserializeJobType, RefusesOtherValues)
{
    struct Case {
        const char* json;
        const char* error;
    };
    // Names are case-sensitive. An object needs exactly one key: with two, the whole object is
    // refused, even though both names are known.
    for (const auto& test : std::vector<Case> {
             { R"("Backup")", "unknown variant `Backup`, expected one of `migration`, `backup`, `archive`" },
             { R"({"sync":null})", "unknown variant `sync`, expected one of `migration`, `backup`, `archive`" },
             { R"({"backup":1})", "invalid type: number, expected unit variant" },
             { R"({"backup":null,"archive":null})", "invalid type: object, expected enum JobType" },
             { "1", "invalid type: number, expected enum JobType" },
             { "null", "invalid type: null, expected enum JobType" },
         }) {
        SCOPED_TRACE(test.json);
        auto type = read_job_type(Json::parse(test.json));
        ASSERT_FALSE(type.ok());
        EXPECT_EQ(type.error().message, test.error);
    }
}

} // namespace
} // namespace qb::jobs
