// What --help, --version and a usage error print.
#include "ui/application.h"
#include "ui/command_line.h"

namespace ui {
namespace {

// Adds a newline only to text that is not empty and lacks one, so an empty summary adds nothing
// and a filled one always ends its own line.
std::string WithNewline(std::string text) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

// Built with append: GCC 12 reports a false overlap for chains of "literal" + string.
std::string UsageLine(const ProgramInfo& info) {
    // The name is used as given; a name "alter" gives "Usage: alter [OPTION]...\n".
    std::string line("Usage: ");
    line.append(info.name).append(" [OPTION]...\n");
    return line;
}

// The same for every program and used only by HelpText; descriptions start in a fixed column, and
// their continuation lines are indented to that column, so a new option must keep that layout.
const char* const kOptionsHelp =
    "Options:\n"
    "  -?, --help                  Print this help and exit.\n"
    "  -V, --version               Print the version and exit.\n"
    "  -n, --dry-run               Change nothing: log in, read, and print what a run\n"
    "                              would do now (no lock, nothing written).\n"
    "  --json                      Print the summary as one JSON object.\n"
    "  --no-backup                 Keep no copy of a table before changing it (the\n"
    "                              copies are kept unless this or the setting\n"
    "                              no-backup in the program's group says otherwise).\n"
    "  --undo                      Take back the last run's own changes, as the copies\n"
    "                              kept say them, on the live tables; what the\n"
    "                              application wrote since stays. With --dry-run:\n"
    "                              say what would be taken back and kept.\n"
    "  -h, --host=NAME             The server: localhost (the default) means the Unix\n"
    "                              socket, any other name or address TCP.\n"
    "  -P, --port=NUMBER           The server's TCP port (3306); given here it means\n"
    "                              TCP, to localhost too (as with the mariadb client).\n"
    "  -u, --user=NAME             The account to log in with.\n"
    "  -p, --password[=PASSWORD]   Its password; without a value it is asked for on\n"
    "                              the terminal. -p PASSWORD (with a space) is an error.\n"
    "  -S, --socket=PATH           The server's Unix socket (/run/mysqld/mysqld.sock);\n"
    "                              given here it means the socket. The last of -P, -S\n"
    "                              and --protocol wins.\n"
    "  --protocol=tcp|socket       Use this transport whatever the host.\n"
    "  --ssl, --skip-ssl           Require TLS (unverified), or never use it. Without\n"
    "                              either, TCP uses TLS when the server offers it.\n"
    "  --ssl-mode=MODE             DISABLED, PREFERRED, REQUIRED, VERIFY_CA (check the\n"
    "                              certificate chain) or VERIFY_IDENTITY (and the name).\n"
    "  --ssl-verify-server-cert    The same as --ssl-mode=VERIFY_IDENTITY.\n"
    "  --ssl-ca=FILE               Certificate authorities to trust (PEM).\n"
    "  --ssl-capath=DIR            A directory of them (hashed names).\n"
    "  --ssl-cert=FILE, --ssl-key=FILE  Client certificate and its key.\n"
    "  --ssl-cipher=LIST           Allowed ciphers (OpenSSL names).\n"
    "  --tls-version=LIST          Allowed versions, e.g. TLSv1.2,TLSv1.3.\n"
    "  --default-character-set=NAME  Character set of the connection, used as named;\n"
    "                              otherwise the program chooses (see its manual).\n"
    "  --lock-wait-timeout=SECONDS  How long the run waits in all, a few seconds at a\n"
    "                              time, for tables other connections hold (180).\n"
    "  --max-allowed-packet=SIZE   The largest packet taken from the server, such as\n"
    "                              one row or value (16M; K, M and G as suffixes).\n"
    "  --defaults-file=FILE        Read only this option file.\n"
    "  --defaults-extra-file=FILE  Read this option file after the others, ~/.my.cnf\n"
    "                              too (the mariadb client reads it before that).\n"
    "  --no-defaults               Read no option file.\n"
    "  --verbose                   Tell of a default option file passed over because\n"
    "                              it cannot be read (else passed over silently).\n"
    "  --print-defaults            Print the options the files give (password masked)\n"
    "                              and exit.\n"
    "Values follow as in the mariadb client: --host=NAME or --host NAME, -hNAME or\n"
    "-h NAME. The option-file options may stand anywhere on the command line.\n";

}  // namespace

// Puts together the whole --help page: the usage line, a blank line, the summary, a blank line,
// the two fixed paragraphs, a blank line, the options table, the program's settings help when it
// has any, the MAINT_CONSOLE line and, after a blank line, the version line.
std::string HelpText(const ProgramInfo& info) {
    std::string text = UsageLine(info);
    // WithNewline makes the summary end its own line, so the next "\n" gives exactly one blank
    // line whether or not the summary already ended with a newline.
    text.append("\n").append(WithNewline(info.summary));
    text.append("\nStarted without arguments, it does its job at once and closes by itself.\n");
    text.append("At the end of every run, also a failed one, it prints a summary on standard\n"
                "output and writes one line per database to the system log.\n");
    text.append("\n").append(kOptionsHelp);
    // An empty settingsHelp adds neither text nor its blank line; otherwise it is set off by a
    // blank line and ends with a newline, so the next line starts fresh.
    if (!info.settingsHelp.empty()) text.append("\n").append(WithNewline(info.settingsHelp));
    // No blank line comes before this: it follows the settings help, or the options table's last
    // line, directly.
    text.append("MAINT_CONSOLE=1 runs it in the terminal even when a display is available.\n");
    // VersionText closes the page, so the last line of --help is the same as the output of
    // --version.
    text.append("\n").append(VersionText(info));
    return text;
}

// One line made of the name and the version, separated by one space; neither is checked, so an
// empty version leaves a trailing space before the newline.
std::string VersionText(const ProgramInfo& info) {
    std::string text = info.name;
    text.append(" ").append(info.version).append("\n");
    return text;
}

// Three lines: the problem after the program's name, the usage line, then a pointer to --help; the
// problem gets its own newline here, so a problem that already ends with one leaves a blank line.
std::string UsageText(const ProgramInfo& info, const std::string& problem) {
    std::string text = info.name;
    text.append(": ").append(problem).append("\n");
    text.append(UsageLine(info));
    text.append("Try '").append(info.name).append(" --help' for the options.\n");
    return text;
}

}  // namespace ui
