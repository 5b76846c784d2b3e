#pragma once

// Runs imap_probe.py: Python's own IMAP client, so these tests check the
// servers without depending on ours.

#include "support/mail/dovecot.h"
#include "util/json.h"

#include <map>
#include <string>
#include <vector>

namespace qb::test {

// The probe's JSON answer; {"error": ...} when it could not run.
Json run_probe(std::vector<std::string> arguments);
// The same, logged in as `user` over plain IMAP.
Json probe_as(const Dovecot& server, const std::string& user, std::vector<std::string> arguments);
// The name LIST sends for each folder (modified UTF-7), by its UTF-8 form.
std::map<std::string, std::string> wire_names(const Dovecot& server, const std::string& user);

} // namespace qb::test
