/*
 * Turns accounts and job options into imapsync's argument lists and refuses lists that would
 * change the source mailbox. The main list starts with both accounts' connection options, followed
 * by folders, limits, search and the way messages are recognised. The Gmail pass builds the same
 * kind of list from narrowed options, then swaps in its own search and maps the one folder to its
 * target. Passwords are left out: imapsync_child.cpp passes them through the environment, and it
 * runs the source check just before the process starts.
 */
#include "sidecar/imapsync_args.h"

#include "export_files/gmail_query.h"
#include "sidecar/ca_file.h"
#include "sidecar/job_search.h"
#include "util/app_dirs.h"
#include "util/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace qb::sidecar {

namespace {

constexpr std::string_view gmail_archive_folder = "Gmail Archive";

// Name and side are joined without a separator: "host" and "2" give "--host2".
std::string side_option(std::string_view name, std::string_view side)
{
    return fmt::format("--{}{}", name, side);
}

void account_args(ImapsyncArgs& args, const imap_client::AccountConfig& account, std::string_view side)
{
    args.push_back(side_option("host", side));
    args.push_back(account.imap_host);
    args.push_back(side_option("port", side));
    args.push_back(std::to_string(account.imap_port));
    args.push_back(side_option("user", side));
    args.push_back(account.username);
    imapsync_oauth_args(args, account, side);
    // Only these exact spellings select encryption; anything else is plain.
    if (account.encryption == "SSL/TLS") {
        args.push_back(side_option("ssl", side));
        imapsync_tls_args(args, account, side);
    } else if (account.encryption == "STARTTLS") {
        args.push_back(side_option("tls", side));
        imapsync_tls_args(args, account, side);
    }
}

// Flags that would change the source mailbox. imapsync also takes "--delete"
// and "--expunge" as spellings of "--delete1" and "--expunge1".
constexpr std::array<std::string_view, 7> forbidden_prefixes { "--delete1", "--expunge1", "--move1", "--flagsdel1",
    "--flagsadd1", "--nostrict_strip_source", "--syncflagsback" };
// Compared whole, because as prefixes they would refuse too much: "--delete" would also catch
// "--delete2", which concerns the destination.
constexpr std::array<std::string_view, 3> forbidden_flags { "--reverse", "--delete", "--expunge" };

// Tests decoded characters rather than bytes, because 0x80 to 0x9F also occur inside ordinary
// letters: "À" is encoded as C3 80 but decodes to 0xC0 and passes. The loop relies on decode_next
// to move the position on, even when it returns no character.
bool has_control_character(std::string_view text)
{
    std::size_t position = 0;
    while (position < text.size()) {
        auto scalar = utf8::decode_next(text, position);
        if (scalar && (*scalar < 0x20 || (*scalar >= 0x7F && *scalar <= 0x9F)))
            return true;
    }
    return false;
}

} // namespace

void extend_string_list(std::vector<std::string>& list, std::initializer_list<std::string_view> items)
{
    // Each item is copied into a string of its own, so callers may pass temporaries that live only
    // until the call ends.
    for (auto item : items)
        list.emplace_back(item);
}

void imapsync_oauth_args(ImapsyncArgs& args, const imap_client::AccountConfig& account, std::string_view side)
{
    // The counterpart of the test in imapsync_password_env: an account gets either the token
    // options here or a password variable there, never both. A change to one condition has to be
    // made in the other.
    if (account.auth_method != "oauth2" || !account.oauth_access_token)
        return;
    extend_string_list(args,
        { side_option("oauthaccesstoken", side), *account.oauth_access_token, side_option("authmech", side),
            "XOAUTH2" });
}

void imapsync_tls_args(ImapsyncArgs& args, const imap_client::AccountConfig& account, std::string_view side)
{
    if (account.skip_cert_check)
        return;
    auto host = utf8::trim_white_space(account.imap_host);
    auto option = side_option("sslargs", side);
    // The option name is repeated before each key=value pair, since every pair is a separate
    // option to imapsync.
    extend_string_list(args,
        { option, "SSL_verify_mode=1", option, fmt::format("SSL_verifycn_name={}", host), option,
            fmt::format("SSL_hostname={}", host) });
    // The options above stand whether or not the file can be made; only the choice of trust store
    // depends on it.
    if (auto ca_file = ensure_ca_file())
        extend_string_list(args, { option, "SSL_ca_file=" + utf8::to_valid_lossy(ca_file->string()) });
}

std::optional<std::string> trim_folder_name(const jobs::JobOptions& options)
{
    if (!options.destination_folder_prefix)
        return std::nullopt;
    // Blanks go first, then dots and slashes at either end, while those inside the name stay: "
    // ./Old.Mail/ " becomes "Old.Mail". A prefix of "/" leaves nothing and counts as not set.
    auto name = utf8::trim_white_space(*options.destination_folder_prefix);
    while (!name.empty() && (name.front() == '.' || name.front() == '/'))
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == '.' || name.back() == '/'))
        name.remove_suffix(1);
    if (name.empty())
        return std::nullopt;
    return std::string(name);
}

std::filesystem::path imapsync_tmp_dir()
{
    return app_data_dir() / "imapsync-tmp";
}

ImapsyncArgs build_imapsync_args(const imap_client::AccountConfig& source,
    const imap_client::AccountConfig& destination, const jobs::JobOptions& options)
{
    ImapsyncArgs args;
    account_args(args, source, "1");
    account_args(args, destination, "2");
    // A prefix wins over automapping: when both are set, only the prefix is passed on.
    if (auto prefix = trim_folder_name(options))
        extend_string_list(args, { "--subfolder2", *prefix });
    else if (options.automap_common_folders)
        args.emplace_back("--automap");
    // Included folders count only for a partial copy. With full_mailbox_copy set they are ignored,
    // while the exclusions below still apply.
    if (!options.full_mailbox_copy) {
        for (const auto& folder : options.include_folders)
            extend_string_list(args, { "--folder", folder });
    }
    for (const auto& pattern : options.exclude_folders)
        extend_string_list(args, { "--exclude", pattern });
    // A regular expression that may match anywhere in a folder's name, so "Junk E-mail" and
    // "Deleted Items" are left out as well.
    if (options.skip_spam_junk_trash)
        extend_string_list(args, { "--exclude", "Spam|Junk|Trash|Deleted" });
    if (auto bytes = jobs::max_bytes_per_second(options))
        extend_string_list(args, { "--maxbytespersecond", std::to_string(*bytes) });
    if (options.max_messages_per_second)
        extend_string_list(args, { "--maxmessagespersecond", std::to_string(*options.max_messages_per_second) });
    auto criteria = job_search_criteria(options, source.imap_host);
    // With empty criteria the option is absent altogether, a case gmail_archive_args has to handle
    // when it sets its own search.
    if (!criteria.empty())
        extend_string_list(args, { "--search", criteria });
    if (options.dry_run)
        args.emplace_back("--dry");
    if (options.just_folder_sizes)
        args.emplace_back("--justfoldersizes");
    if (options.just_create_folders)
        args.emplace_back("--justfolders");
    if (options.check_destination_duplicates)
        args.emplace_back("--skipcrossduplicates");
    extend_string_list(args, { "--nofoldersizes", "--nofoldersizesatend" });
    // Messages are recognised either by their Message-Id, with sizes left out of the comparison
    // and a header added where none exists, or by their UID.
    if (options.avoid_duplicates)
        extend_string_list(args, { "--useheader", "Message-Id", "--skipsize", "--addheader", "--syncduplicates" });
    else
        args.emplace_back("--useuid");
    extend_string_list(args,
        { "--timeout1", "120", "--timeout2", "120", "--nolog", "--tmpdir",
            utf8::to_valid_lossy(imapsync_tmp_dir().string()) });
    return args;
}

Result<void> check_source_safe(const std::vector<std::string>& args)
{
    for (const auto& arg : args) {
        if (has_control_character(arg))
            return Error("Source-safe violation: an imapsync argument contains a control character.");
        for (auto prefix : forbidden_prefixes) {
            // Matching the start also refuses longer spellings, such as "--expunge1=1".
            if (arg.starts_with(prefix))
                return Error(fmt::format("Source-safe violation: forbidden flag '{}' detected (matches prefix '{}'). "
                                         "This flag would modify the source mailbox and is not allowed.",
                    arg, prefix));
        }
        for (auto flag : forbidden_flags) {
            if (arg == flag)
                return Error(fmt::format("Source-safe violation: forbidden flag '{}' detected. This flag would "
                                         "modify the source mailbox and is not allowed.",
                    arg));
        }
    }
    return {};
}

std::optional<ImapsyncArgs> gmail_archive_args(const std::optional<std::string>& all_mail_folder,
    const imap_client::AccountConfig& source, const imap_client::AccountConfig& destination,
    const jobs::JobOptions& options)
{
    if (!all_mail_folder)
        return std::nullopt;
    // Works on a copy of the options, so that dry run, speed limits and duplicate handling carry
    // over. What would interfere with a single fixed folder pair is cleared, including the prefix,
    // which the target after --f1f2 already contains.
    jobs::JobOptions pass = options;
    pass.include_folders = { *all_mail_folder };
    pass.exclude_folders.clear();
    // Needed for the all-mail folder to take effect: build_imapsync_args ignores include_folders
    // in a full copy.
    pass.full_mailbox_copy = false;
    pass.automap_common_folders = false;
    pass.just_folder_sizes = false;
    pass.skip_spam_junk_trash = false;
    pass.destination_folder_prefix.reset();
    ImapsyncArgs args = build_imapsync_args(source, destination, pass);

    auto query = export_files::gmail_unlabelled_query(job_search_criteria(options, source.imap_host));
    // If the job has criteria, the list already holds a search, and its value is replaced by the
    // query built from those same criteria. Otherwise the option is appended, so the list ends up
    // with one search either way.
    auto search = std::find(args.begin(), args.end(), "--search");
    if (search != args.end() && search + 1 != args.end())
        *(search + 1) = query;
    else
        extend_string_list(args, { "--search", query });

    auto prefix = trim_folder_name(options);
    auto target = prefix ? fmt::format("{}/{}", *prefix, gmail_archive_folder) : std::string(gmail_archive_folder);
    // For the folder "[Gmail]/All Mail" and the prefix "Old", the value is "[Gmail]/All
    // Mail=Old/Gmail Archive".
    extend_string_list(args, { "--f1f2", fmt::format("{}={}", *all_mail_folder, target) });
    return args;
}

std::map<std::string, std::string> gmail_archive_search(
    std::string_view criteria, const std::optional<std::string>& all_mail_folder)
{
    if (!all_mail_folder)
        return {};
    // Uses the same query builder as gmail_archive_args. Given the same criteria, the count for
    // this folder selects the messages that the Gmail pass copies.
    return { { *all_mail_folder, export_files::gmail_unlabelled_query(criteria) } };
}

} // namespace qb::sidecar
