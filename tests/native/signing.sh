# Sourced by the signing tests, which give $work and fail: throw-away signing
# material in $work, a time-stamp authority of its own on the loopback
# address, a hardware token in SoftHSM, and the check of a signed setup.
#   make_signing_material    cert.pem and key.pem, signing.p12 (its password in
#                            password.txt and $signing_password), the authority's tsa-cert.pem
#   start_timestamp_server   sets $timestamp_url; stop_timestamp_server ends it
#   make_token               the key and certificate on a SoftHSM token (PIN in pin.txt),
#                            SOFTHSM2_CONF exported, $token_module, $token_key and $token_cert
#   check_signature SETUP DESCRIPTION URL timestamped|untimestamped
#   wrap_osslsigncode        osslsigncode behind a recording wrapper first on PATH
#   check_password_passing file|stdin   no recorded signing has the password among
#                            its arguments; with stdin, each read it from there
signing_password='p12 secret 5Zq8'
signing_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

make_signing_material() {
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
        -subj "/CN=Vorlix Test Signing" -addext extendedKeyUsage=codeSigning >"$work/openssl.log" 2>&1 &&
    printf '%s\n' "$signing_password" >"$work/password.txt" &&
    openssl pkcs12 -export -in "$work/cert.pem" -inkey "$work/key.pem" -name "Vorlix Test Signing" \
        -passout "file:$work/password.txt" -out "$work/signing.p12" >>"$work/openssl.log" 2>&1 &&
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/tsa-key.pem" -out "$work/tsa-cert.pem" -days 2 \
        -subj "/CN=Vorlix Test Time Stamps" -addext "extendedKeyUsage=critical,timeStamping" \
        >>"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; fail "openssl: signing material"; }
    echo 01 >"$work/tsa-serial"
    cat >"$work/tsa.cnf" <<CNF
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = $work/tsa-serial
signer_cert = $work/tsa-cert.pem
signer_key = $work/tsa-key.pem
certs = $work/tsa-cert.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF
}

timestamp_server=
start_timestamp_server() {
    local i
    "$signing_here/timestamp_server.py" "$work/tsa.cnf" "$work/tsa-port" 600 2>"$work/tsa.log" &
    timestamp_server=$!
    for i in $(seq 100); do
        [ -s "$work/tsa-port" ] && break
        sleep 0.1
    done
    [ -s "$work/tsa-port" ] || { cat "$work/tsa.log"; fail "the time-stamp server did not start"; }
    timestamp_url=http://127.0.0.1:$(cat "$work/tsa-port")/
}
stop_timestamp_server() {
    [ -z "$timestamp_server" ] || kill "$timestamp_server" 2>/dev/null || true
    timestamp_server=
}

make_token() {
    mkdir -p "$work/tokens"
    printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$work/tokens" \
        >"$work/softhsm2.conf"
    export SOFTHSM2_CONF=$work/softhsm2.conf
    token_module=/usr/lib/softhsm/libsofthsm2.so
    [ -f "$token_module" ] || fail "no SoftHSM module $token_module (scripts/deps.sh installs softhsm2)"
    printf '4711\n' >"$work/pin.txt"
    {
        openssl pkcs8 -topk8 -nocrypt -in "$work/key.pem" -outform DER -out "$work/key.der" &&
        openssl x509 -in "$work/cert.pem" -outform DER -out "$work/cert.der" &&
        softhsm2-util --init-token --free --label vorlix-signing --pin 4711 --so-pin 9876 &&
        pkcs11-tool --module "$token_module" --token-label vorlix-signing --login --pin 4711 \
            --write-object "$work/key.der" --type privkey --id 01 --label signing &&
        pkcs11-tool --module "$token_module" --token-label vorlix-signing --login --pin 4711 \
            --write-object "$work/cert.der" --type cert --id 01 --label signing
    } >"$work/token.log" 2>&1 || { cat "$work/token.log"; fail "the SoftHSM token"; }
    rm "$work/key.der"
    token_key='pkcs11:token=vorlix-signing;object=signing;type=private'
    token_cert='pkcs11:token=vorlix-signing;object=signing;type=cert'
}

# The signature verifies against the test certificate (and its time stamp
# against the authority's), and shows the description and address given.
check_signature() {
    local setup=$1 description=$2 url=$3 stamp=$4
    osslsigncode verify -CAfile "$work/cert.pem" -TSA-CAfile "$work/tsa-cert.pem" "$setup" \
        >"$work/osslsigncode.log" 2>&1 || { cat "$work/osslsigncode.log"; fail "osslsigncode verify $setup"; }
    grep -qxF "	Text description: $description" "$work/osslsigncode.log" ||
        { cat "$work/osslsigncode.log"; fail "$setup: not described as \"$description\""; }
    if [ -n "$url" ]; then
        grep -qxF "	URL description: $url" "$work/osslsigncode.log" ||
            { cat "$work/osslsigncode.log"; fail "$setup: no address $url"; }
    fi
    if [ "$stamp" = timestamped ]; then
        grep -qF "Timestamp Server Signature verification: ok" "$work/osslsigncode.log" ||
            { cat "$work/osslsigncode.log"; fail "$setup: no verified time stamp"; }
    else
        grep -qF "Timestamp is not available" "$work/osslsigncode.log" ||
            { cat "$work/osslsigncode.log"; fail "$setup: time-stamped unasked"; }
    fi
}

# A wrapper first on PATH records each signing call of osslsigncode, its
# arguments one a line and, where it reads the password from standard input,
# that input, and hands both on to the real one.
wrap_osslsigncode() {
    local real
    real=$(command -v osslsigncode) || fail "no osslsigncode (scripts/deps.sh installs it)"
    mkdir -p "$work/wrapper" "$work/osslsigncode-calls"
    cat >"$work/wrapper/osslsigncode" <<WRAPPER
#!/bin/bash
[ "\$1" = sign ] || exec "$real" "\$@"
call=\$(mktemp -d "$work/osslsigncode-calls/call.XXXXXX")
printf '%s\\n' "\$@" >"\$call/arguments"
if grep -A1 -xF -- -readpass "\$call/arguments" | tail -n +2 | grep -qxF /dev/stdin; then
    tee "\$call/stdin" | "$real" "\$@"
    exit \${PIPESTATUS[1]}
fi
exec "$real" "\$@"
WRAPPER
    chmod +x "$work/wrapper/osslsigncode"
    export PATH=$work/wrapper:$PATH
}

check_password_passing() {
    local how=$1 call calls=("$work"/osslsigncode-calls/call.*)
    [ -d "${calls[0]}" ] || fail "osslsigncode did not sign through the wrapper"
    for call in "${calls[@]}"; do
        if grep -qF "$signing_password" "$call/arguments"; then
            cat "$call/arguments"
            fail "the password is on osslsigncode's command line (above)"
        fi
        if [ "$how" = stdin ]; then
            [ -f "$call/stdin" ] || { cat "$call/arguments"; fail "osslsigncode was not told to read the password from standard input"; }
            [ "$(cat "$call/stdin")" = "$signing_password" ] || fail "osslsigncode read no password from standard input"
        fi
    done
    rm -rf "$work"/osslsigncode-calls/call.*
}
