#pragma once

#include "imap_client/account_config.h"
#include "support/mail/dovecot.h"

#include <string>

namespace qb::test {

// `user` of the private Dovecot over implicit TLS, as the application
// describes an account. The certificate is not checked: the test CA is not
// among the system's authorities that the bundled synchroniser is given.
inline imap_client::AccountConfig dovecot_tls_account(const Dovecot& server, const std::string& user)
{
    imap_client::AccountConfig config;
    config.email = user + "@example.org";
    config.imap_host = "localhost";
    config.imap_port = server.tls_port();
    config.encryption = "SSL/TLS";
    config.username = user;
    config.password = server.password(user);
    config.skip_cert_check = true;
    return config;
}

} // namespace qb::test
