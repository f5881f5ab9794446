// Logging in, in the order SSH users expect: the agent's keys, the identity file, the password.
#include "platform/sftp/SftpUpload.h"
#include "platform/sftp/SshSession.h"

#include <libssh2.h>

#include <QFile>
#include <cstdlib>
#include <cstring>

namespace parlivo {

namespace {

// Keyboard-interactive login: every prompt gets the password (the server asks for nothing else).
thread_local const QByteArray *t_kbdPassword = nullptr;

void answerPrompts(const char *, int, const char *, int, int numPrompts, const LIBSSH2_USERAUTH_KBDINT_PROMPT *,
                   LIBSSH2_USERAUTH_KBDINT_RESPONSE *responses, void **)
{
    for (int i = 0; i < numPrompts; ++i) {
        const QByteArray &pw = t_kbdPassword ? *t_kbdPassword : QByteArray();
        responses[i].text = static_cast<char *>(std::malloc(size_t(pw.size()) + 1));
        if (!responses[i].text) {
            responses[i].length = 0;
            continue;
        }
        std::memcpy(responses[i].text, pw.constData(), size_t(pw.size()));
        responses[i].text[pw.size()] = '\0';
        responses[i].length = unsigned(pw.size());
    }
}

// Whether the private key in `path` is locked by a passphrase: PEM files say so in a header,
// the newer format names its cipher ("none" when open) right after its magic.
bool keyIsEncrypted(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = f.read(64 * 1024);
    if (text.contains("ENCRYPTED"))
        return true;
    const QByteArray begin("-----BEGIN OPENSSH PRIVATE KEY-----");
    const qsizetype at = text.indexOf(begin);
    const qsizetype stop = text.indexOf("-----END", at + 1);
    if (at < 0 || stop < 0)
        return false;
    const QByteArray blob = QByteArray::fromBase64(text.mid(at + begin.size(), stop - at - begin.size()).simplified());
    const QByteArray magic("openssh-key-v1");
    if (!blob.startsWith(magic) || blob.size() < magic.size() + 5)
        return false;
    const uchar *p = reinterpret_cast<const uchar *>(blob.constData()) + magic.size() + 1;
    const quint32 len = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    return blob.mid(magic.size() + 5, len) != "none";
}

} // namespace

int SshSession::logIn(const SshSettings &s, QString *error)
{
    const auto deadline = Clock::now() + m_stallTimeout;
    const QString stalled = QStringLiteral("The server %1 stopped answering while logging in.").arg(s.host);
    const QByteArray user = s.user.toUtf8();
    const bool agent = s.useAgent && !qEnvironmentVariableIsEmpty("SSH_AUTH_SOCK");
    QStringList tried;

    if (!agent && s.identity.isEmpty()) {
        // Only the password: tried straight away, since asking first which methods the server
        // offers costs a round trip that almost every server answers with "password".
        return logInWithPassword(s, user, QByteArray("password"), deadline, error, &tried);
    }

    const char *methods = nullptr;
    while (!(methods = libssh2_userauth_list(m_session, user.constData(), unsigned(user.size())))) {
        if (libssh2_userauth_authenticated(m_session)) {
            m_loginMethod = QStringLiteral("no password (the server asks for none)");
            return SftpOk;
        }
        if (libssh2_session_last_errno(m_session) != LIBSSH2_ERROR_EAGAIN) {
            *error = QStringLiteral("Logging in to %1 failed: %2.").arg(s.host, libraryError());
            return SftpConnectionLost;
        }
        if (int w = waitSocket(deadline, error, stalled))
            return w;
    }
    const QByteArray offered(methods);
    if (offered.contains("publickey")) {
        if (agent) {
            const int rc = logInWithAgent(user, deadline, error, &tried);
            if (rc != SftpLoginFailed)
                return rc;
        }
        if (!s.identity.isEmpty()) {
            const int rc = logInWithIdentity(s, user, deadline, error, &tried);
            if (rc != SftpLoginFailed)
                return rc;
        }
    }
    return logInWithPassword(s, user, offered, deadline, error, &tried);
}

int SshSession::logInWithAgent(const QByteArray &user, Clock::time_point deadline, QString *error, QStringList *tried)
{
    LIBSSH2_AGENT *agent = libssh2_agent_init(m_session);
    if (!agent)
        return SftpLoginFailed;
    int result = SftpLoginFailed;
    if (libssh2_agent_connect(agent) != 0) {
        tried->append(QStringLiteral("the ssh-agent (it does not answer at $SSH_AUTH_SOCK)"));
    } else if (libssh2_agent_list_identities(agent) != 0) {
        tried->append(QStringLiteral("the ssh-agent (it would not list its keys)"));
    } else {
        libssh2_agent_publickey *identity = nullptr, *previous = nullptr;
        int count = 0;
        while (result == SftpLoginFailed && libssh2_agent_get_identity(agent, &identity, previous) == 0) {
            previous = identity;
            ++count;
            int rc;
            while ((rc = libssh2_agent_userauth(agent, user.constData(), identity)) == LIBSSH2_ERROR_EAGAIN) {
                if (int w = waitSocket(deadline, error, QStringLiteral("The server %1 stopped answering while logging in.").arg(m_host))) {
                    result = w;
                    break;
                }
            }
            if (result != SftpLoginFailed)
                break;
            if (rc == 0) {
                const QString comment = QString::fromUtf8(identity->comment ? identity->comment : "");
                m_loginMethod = comment.isEmpty() ? QStringLiteral("a key from the ssh-agent")
                                                  : QStringLiteral("the ssh-agent key \"%1\"").arg(comment);
                result = SftpOk;
            }
        }
        tried->append(count ? QStringLiteral("the ssh-agent's %1 key(s)").arg(count) : QStringLiteral("the ssh-agent (it holds no keys)"));
        libssh2_agent_disconnect(agent);
    }
    libssh2_agent_free(agent);
    return result;
}

int SshSession::logInWithIdentity(const SshSettings &s, const QByteArray &user, Clock::time_point deadline,
                                  QString *error, QStringList *tried)
{
    if (!QFile::exists(s.identity)) {
        tried->append(QStringLiteral("the key %1 (no such file)").arg(s.identity));
        return SftpLoginFailed;
    }
    if (s.passphrase.isEmpty() && keyIsEncrypted(s.identity)) {
        *error = QStringLiteral("The key %1 is protected by a passphrase.").arg(s.identity);
        return SftpPassphraseNeeded;
    }
    const QByteArray path = QFile::encodeName(s.identity);
    const QByteArray passphrase = s.passphrase.toUtf8();
    int rc;
    while ((rc = libssh2_userauth_publickey_fromfile_ex(m_session, user.constData(), unsigned(user.size()), nullptr,
                                                        path.constData(), passphrase.constData()))
           == LIBSSH2_ERROR_EAGAIN) {
        if (int w = waitSocket(deadline, error, QStringLiteral("The server %1 stopped answering while logging in.").arg(m_host)))
            return w;
    }
    if (rc == 0) {
        m_loginMethod = QStringLiteral("the key %1").arg(s.identity);
        return SftpOk;
    }
    if (rc == LIBSSH2_ERROR_FILE) {
        if (!passphrase.isEmpty()) {
            *error = QStringLiteral("The passphrase for the key %1 is not right.").arg(s.identity);
            return SftpPassphraseNeeded;
        }
        tried->append(QStringLiteral("the key %1 (%2)").arg(s.identity, libraryError()));
        return SftpLoginFailed;
    }
    if (rc != LIBSSH2_ERROR_AUTHENTICATION_FAILED && rc != LIBSSH2_ERROR_PUBLICKEY_UNVERIFIED) {
        *error = QStringLiteral("Logging in to %1 failed: %2.").arg(m_host, libraryError());
        return SftpConnectionLost;
    }
    tried->append(QStringLiteral("the key %1 (the server does not accept it)").arg(s.identity));
    return SftpLoginFailed;
}

int SshSession::logInWithPassword(const SshSettings &s, const QByteArray &user, const QByteArray &offeredMethods,
                                  Clock::time_point deadline, QString *error, QStringList *tried)
{
    const QString stalled = QStringLiteral("The server %1 stopped answering while logging in.").arg(s.host);
    auto refused = [&](const QString &why) {
        *error = tried->isEmpty() ? why : why + QStringLiteral(" Tried: ") + tried->join(QStringLiteral("; ")) + QLatin1Char('.');
        return SftpLoginFailed;
    };
    if (s.password.isEmpty()) {
        return refused(QStringLiteral("The server %1 did not let %2 in: no key worked and no password is set.")
                           .arg(s.host, s.user));
    }
    const QByteArray password = s.password.toUtf8();
    QByteArray offered = offeredMethods;
    int rc = LIBSSH2_ERROR_METHOD_NOT_SUPPORTED;
    if (offered.contains("password")) {
        while ((rc = libssh2_userauth_password_ex(m_session, user.constData(), unsigned(user.size()), password.constData(),
                                                  unsigned(password.size()), nullptr)) == LIBSSH2_ERROR_EAGAIN) {
            if (int w = waitSocket(deadline, error, stalled))
                return w;
        }
    }
    bool ok = rc == 0;
    if (!ok && rc != LIBSSH2_ERROR_AUTHENTICATION_FAILED && rc != LIBSSH2_ERROR_PASSWORD_EXPIRED
        && rc != LIBSSH2_ERROR_METHOD_NOT_SUPPORTED) {
        *error = QStringLiteral("Logging in to %1 failed: %2.").arg(s.host, libraryError());
        return SftpConnectionLost;
    }
    if (!ok && offered == "password") {
        // Only guessed so far: ask what the server really offers.
        const char *methods = nullptr;
        while (!(methods = libssh2_userauth_list(m_session, user.constData(), unsigned(user.size())))) {
            if (libssh2_session_last_errno(m_session) != LIBSSH2_ERROR_EAGAIN)
                break;
            if (int w = waitSocket(deadline, error, stalled))
                return w;
        }
        offered = methods ? QByteArray(methods) : QByteArray();
    }
    if (!ok && offered.contains("keyboard-interactive")) {
        t_kbdPassword = &password;
        while ((rc = libssh2_userauth_keyboard_interactive_ex(m_session, user.constData(), unsigned(user.size()),
                                                              answerPrompts)) == LIBSSH2_ERROR_EAGAIN) {
            if (int w = waitSocket(deadline, error, stalled)) {
                t_kbdPassword = nullptr;
                return w;
            }
        }
        t_kbdPassword = nullptr;
        ok = rc == 0;
    }
    if (ok) {
        m_loginMethod = QStringLiteral("the password");
        return SftpOk;
    }
    return refused(offered.contains("password") || offered.contains("keyboard-interactive")
                       ? QStringLiteral("The server %1 did not accept the account name or password.").arg(s.host)
                       : QStringLiteral("The server %1 does not allow logging in with a password.").arg(s.host));
}

} // namespace parlivo
