# Mail peers for run-with-peers: a throw-away CA, Dovecot over implicit TLS (one instance with MOVE, one
# without), and an SMTP server with implicit TLS and AUTH (aiosmtpd). Sourced by run-with-peers.

start_ca() {
  local dir="$scratch/ca"
  mkdir -p "$dir"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Trellisbay Test CA" \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" >/dev/null 2>&1
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$dir/server.key" \
    -out "$dir/server.csr" >/dev/null 2>&1
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 2 -extfile "$dir/server.ext" -out "$dir/server.pem" >/dev/null 2>&1
  # Two certificates a client must refuse: one for another host name, one that no CA vouches for.
  openssl req -newkey rsa:2048 -nodes -subj "/CN=wrong.example" -keyout "$dir/wronghost.key" \
    -out "$dir/wronghost.csr" >/dev/null 2>&1
  printf 'subjectAltName=DNS:wrong.example\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    >"$dir/wronghost.ext"
  openssl x509 -req -in "$dir/wronghost.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 2 -extfile "$dir/wronghost.ext" -out "$dir/wronghost.pem" >/dev/null 2>&1
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -keyout "$dir/selfsigned.key" \
    -out "$dir/selfsigned.pem" >/dev/null 2>&1
  chmod 0644 "$dir"/*.pem "$dir"/*.key
  chmod 0600 "$dir/ca.key"
  export TRELLISBAY_TEST_CERT_DIR="$dir"
  # Clients under test trust this CA through OpenSSL's standard variable, never a product switch.
  export TRELLISBAY_TEST_CA_FILE="$dir/ca.pem"
  export TRELLISBAY_TEST_SERVER_CERT="$dir/server.pem" TRELLISBAY_TEST_SERVER_KEY="$dir/server.key"
}

# write_dovecot_conf <dir> <port> [capabilities]
write_dovecot_conf() {
  local dir=$1 port=$2 capability=${3:-}
  local login_user=dovenull internal_user=dovecot internal_group=dovecot mail_uid=nobody mail_gid=nogroup
  if [[ $(id -u) -ne 0 ]]; then
    login_user=$(id -un); internal_user=$(id -un); internal_group=$(id -gn)
    mail_uid=$(id -un); mail_gid=$(id -gn)
  fi
  mkdir -p "$dir/base" "$dir/state" "$dir/home"
  cat >"$dir/dovecot.conf" <<CONF
protocols = imap
listen = 127.0.0.1
base_dir = $dir/base
state_dir = $dir/state
log_path = $dir/dovecot.log
ssl = required
ssl_min_protocol = TLSv1.2
ssl_cert = <$TRELLISBAY_TEST_SERVER_CERT
ssl_key = <$TRELLISBAY_TEST_SERVER_KEY
auth_mechanisms = plain login
disable_plaintext_auth = yes
default_login_user = $login_user
default_internal_user = $internal_user
default_internal_group = $internal_group
mail_location = maildir:~/Maildir
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/passwd
}
userdb {
  driver = static
  args = uid=$mail_uid gid=$mail_gid home=$dir/home/%u
}
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = $port
    ssl = yes
  }
}
service anvil {
  chroot =
}
service imap-login {
  chroot =
}
namespace inbox {
  inbox = yes
  separator = /
  mailbox Sent {
    special_use = \\Sent
    auto = create
  }
  mailbox Trash {
    special_use = \\Trash
    auto = create
  }
  mailbox Drafts {
    special_use = \\Drafts
    auto = create
  }
  mailbox Junk {
    special_use = \\Junk
    auto = create
  }
  mailbox Archive {
    special_use = \\Archive
    auto = create
  }
}
CONF
  if [[ -n "$capability" ]]; then
    printf 'protocol imap {\n  imap_capability = %s\n}\n' "$capability" >>"$dir/dovecot.conf"
  fi
  # One user for each test program that watches its INBOX, so that parallel tests never see each
  # other's mail; all share the password.
  : >"$dir/passwd"
  for user in "$TRELLISBAY_TEST_IMAP_USER" $TRELLISBAY_TEST_IMAP_EXTRA_USERS; do
    printf '%s:{PLAIN}%s\n' "$user" "$TRELLISBAY_TEST_IMAP_PASSWORD" >>"$dir/passwd"
    mkdir -p "$dir/home/$user/Maildir/"{cur,new,tmp}
  done
  if [[ $(id -u) -eq 0 ]]; then
    chown -R nobody:nogroup "$dir/home"
    chmod 0755 "$dir" "$scratch"
  fi
}

start_dovecot_instance() {
  local dir=$1
  dovecot -c "$dir/dovecot.conf" || { log "dovecot did not start"; cat "$dir/dovecot.log" >&2 2>/dev/null; return 1; }
  # The master stops its children when it gets SIGTERM; cleanup waits for all peers at once.
  for _ in $(seq 50); do [[ -s "$dir/base/master.pid" ]] && break; sleep 0.1; done
  pids+=("$(cat "$dir/base/master.pid")")
}

wait_for_port() {
  local port=$1
  for _ in $(seq 100); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),0.2)" 2>/dev/null && return 0
    sleep 0.1
  done
  log "nothing listens on port $port"; return 1
}

start_dovecot() {
  export TRELLISBAY_TEST_IMAP_USER="tester@localhost"
  export TRELLISBAY_TEST_IMAP_EXTRA_USERS="mailbox@localhost center@localhost poller@localhost app@localhost bench@localhost compose@localhost"
  # The message reader's test and the mailbox's open and folder-change test.
  TRELLISBAY_TEST_IMAP_EXTRA_USERS+=" reader@localhost opener@localhost"
  # The mail view's test, its journey and its benchmark.
  TRELLISBAY_TEST_IMAP_EXTRA_USERS+=" mailview@localhost mailjourney@localhost mailbench@localhost"
  export TRELLISBAY_TEST_IMAP_PASSWORD="pw-$(head -c 9 /dev/urandom | base64 | tr '+/' 'xy')"
  local port nomove_port
  port=$(free_port)
  write_dovecot_conf "$scratch/dovecot" "$port"
  start_dovecot_instance "$scratch/dovecot"
  nomove_port=$(free_port)
  write_dovecot_conf "$scratch/dovecot-nomove" "$nomove_port" \
    "IMAP4rev1 SASL-IR LITERAL+ ID ENABLE IDLE SORT SPECIAL-USE NAMESPACE UIDPLUS UNSELECT CHILDREN AUTH=PLAIN AUTH=LOGIN"
  start_dovecot_instance "$scratch/dovecot-nomove"
  wait_for_port "$port"
  wait_for_port "$nomove_port"
  export TRELLISBAY_TEST_IMAP_PORT=$port TRELLISBAY_TEST_IMAP_NOMOVE_PORT=$nomove_port
  export TRELLISBAY_TEST_IMAP_MAILDIR="$scratch/dovecot/home/$TRELLISBAY_TEST_IMAP_USER/Maildir"
  export TRELLISBAY_TEST_IMAP_NOMOVE_MAILDIR="$scratch/dovecot-nomove/home/$TRELLISBAY_TEST_IMAP_USER/Maildir"
  # The maildir of user U is $TRELLISBAY_TEST_IMAP_HOMES/U/Maildir.
  export TRELLISBAY_TEST_IMAP_HOMES="$scratch/dovecot/home"
  log "Dovecot on 127.0.0.1:$port (without MOVE: $nomove_port)"
}

start_smtp() {
  export TRELLISBAY_TEST_SMTP_USER="tester@localhost"
  export TRELLISBAY_TEST_SMTP_PASSWORD="$TRELLISBAY_TEST_IMAP_PASSWORD"
  export TRELLISBAY_TEST_SMTP_SPOOL="$scratch/smtp-spool"
  mkdir -p "$TRELLISBAY_TEST_SMTP_SPOOL"
  local port
  port=$(free_port)
  /usr/bin/python3 "$here/smtp_server.py" "$port" "$TRELLISBAY_TEST_SERVER_CERT" "$TRELLISBAY_TEST_SERVER_KEY" \
    "$TRELLISBAY_TEST_SMTP_USER" "$TRELLISBAY_TEST_SMTP_PASSWORD" "$TRELLISBAY_TEST_SMTP_SPOOL" \
    >"$scratch/smtp.log" 2>&1 &
  pids+=($!)
  wait_for_port "$port"
  export TRELLISBAY_TEST_SMTP_PORT=$port
  log "SMTP server on 127.0.0.1:$port"
}
