"""dovecot.conf for one private test instance (Dovecot 2.3).

Nothing is read from /etc/dovecot: the file is complete on its own.
"""

from collections import namedtuple
from pathlib import Path

# name: used for file names and Dovecot's instance_name; cert: (cert, key) paths.
Instance = namedtuple("Instance", "name cert")

_SPECIAL_USE = [("Sent", r"\Sent"), ("Drafts", r"\Drafts"), ("Junk", r"\Junk"),
                ("Trash", r"\Trash"), ("Archive", r"\Archive")]
_DH_PARAMS = Path("/usr/share/dovecot/dh.pem")

_TEMPLATE = """\
# A private Dovecot for tests, written by dovecot.py.
instance_name = qb-test-{instance_name}
base_dir = {base_dir}
state_dir = {state_dir}
log_path = {log_path}
listen = 127.0.0.1
protocols = imap
shutdown_clients = yes

default_internal_user = {account}
default_login_user = {account}
mail_uid = {account}
mail_gid = {account}
first_valid_uid = 1

ssl = yes
ssl_cert = <{cert}
ssl_key = <{key}
{dh_line}ssl_min_protocol = TLSv1.2

# Loopback counts as secured, so LOGIN works without TLS; failures answer at once.
disable_plaintext_auth = yes
login_trusted_networks = 127.0.0.0/8 ::1/128
auth_failure_delay = 0
auth_cache_size = 0
auth_mechanisms = plain login xoauth2 oauthbearer

# Passwords never reach the token check, tokens never reach the password file.
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {users_file}
  mechanisms = plain login
}}
passdb {{
  driver = oauth2
  args = {oauth_file}
  mechanisms = xoauth2 oauthbearer
}}
userdb {{
  driver = passwd-file
  args = username_format=%u {users_file}
  default_fields = uid={account} gid={account} home={mail_root}/%u
}}

mail_location = maildir:~/Maildir
mail_plugins = $mail_plugins virtual

namespace inbox {{
  inbox = yes
  separator = /
  prefix =
{special_use}}}
# A Gmail-like view of all mail, listed with \\All (RFC 6154).
namespace virtual {{
  separator = /
  prefix = Virtual/
  location = virtual:{virtual_root}:INDEX=~/virtual-index
  list = yes
  subscriptions = no
  mailbox "All Mail" {{
    special_use = \\All
  }}
}}

protocol imap {{
  imap_id_send = name * version *
  imap_id_log = *
}}

service imap-login {{
  chroot =
  inet_listener imap {{
    address = 127.0.0.1
    port = {plain_port}
  }}
  inet_listener imaps {{
    address = 127.0.0.1
    port = {tls_port}
    ssl = yes
  }}
}}
# No growing delays after failed logins: tests fail logins on purpose, one
# after the other, from the same address.
service anvil {{
  chroot =
  unix_listener anvil-auth-penalty {{
    mode = 0
  }}
}}
"""


def _special_use_block():
    return "".join(f"  mailbox {name} {{\n    special_use = {use}\n    auto = subscribe\n  }}\n"
                   for name, use in _SPECIAL_USE)


def render(*, instance, root, base_dir, log_path, ports, account, users_file, oauth_file):
    """The config text; `ports` = [plain with STARTTLS, implicit TLS]."""
    cert, key = instance.cert
    return _TEMPLATE.format(
        instance_name=instance.name, base_dir=base_dir, state_dir=root / f"state-{instance.name}",
        log_path=log_path, account=account[0], cert=cert, key=key,
        dh_line=f"ssl_dh = <{_DH_PARAMS}\n" if _DH_PARAMS.exists() else "",
        users_file=users_file, oauth_file=oauth_file, mail_root=root / "mail",
        special_use=_special_use_block(), virtual_root=root / "virtual",
        plain_port=ports[0], tls_port=ports[1])


def render_oauth2(introspection_url):
    """The oauth2 passdb's settings: every token is checked with the local
    introspection server, and its user name must match the login name."""
    return (f"introspection_mode = post\n"
            f"introspection_url = {introspection_url}\n"
            "force_introspection = yes\n"
            "username_attribute = username\n"
            "active_attribute = active\n"
            "active_value = true\n"
            "timeout_msecs = 5000\n")
