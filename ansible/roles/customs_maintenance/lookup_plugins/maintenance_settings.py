# The settings one program reads on its standard input (--defaults-extra-file=
# /dev/stdin): the account never lies in a file on the host that a Ctrl-C or a
# killed controller could leave behind. A lookup, so that the password is read as
# written in the inventory (or the vault), never templated: "p{{a}}b{%c%}" is a
# password like any other, and the text returned is marked unsafe, so that Ansible
# does not template it either.
import re

try:
    from ansible.plugins.lookup import LookupBase
except ImportError:  # tested on its own, without Ansible
    LookupBase = object

# The keys of the connection, in the order written; then maintenance_options.
CONNECTION_KEYS = ("host", "port", "socket", "user", "password")
# The one form of a value that is followed instead of taken as written: a whole
# "{{ name }}" naming another variable (the vault's variable, as is the custom).
REFERENCE = re.compile(r"^\{\{\s*([A-Za-z_][A-Za-z0-9_]*)\s*\}\}$")


def option_value(value):
    """A value for a MySQL option file, read back exactly by the programs and by
    my_print_defaults: quoted, so that '#', ';', blanks and quotes stay part of it."""
    if isinstance(value, bool):
        value = 1 if value else 0
    text = str(value)
    for raw, escaped in (("\\", "\\\\"), ('"', '\\"'), ("\n", "\\n"), ("\r", "\\r"), ("\t", "\\t")):
        text = text.replace(raw, escaped)
    return '"' + text + '"'


def settings_text(program, values, options=None):
    """The program's group with each value given: values {key: value} of
    CONNECTION_KEYS, options further key: value pairs. Empty values are left out,
    so that the host's own settings give them."""
    lines = ["[%s]" % program]
    items = [(key, values.get(key)) for key in CONNECTION_KEYS] + list((options or {}).items())
    for key, value in items:
        if value is not None and str(value) != "":
            lines.append("%s=%s" % (key, option_value(value)))
    return "\n".join(lines) + "\n"


def raw_value(variables, name, depth=0):
    """The variable as written, a vaulted one decrypted; a "{{ other }}" naming a
    defined variable is that one's value, taken the same way."""
    value = variables.get(name)
    if value is None:
        return ""
    text = str(value)
    match = REFERENCE.match(text)
    if match and depth < 5 and match.group(1) in variables and not getattr(value, "__UNSAFE__", False):
        return raw_value(variables, match.group(1), depth + 1)
    return text


class LookupModule(LookupBase):
    """lookup('maintenance_settings', PROGRAM, host=..., port=..., socket=...,
    user=..., options={...}): the password is read from maintenance_password."""

    def run(self, terms, variables=None, **kwargs):
        values = {key: kwargs.get(key) for key in CONNECTION_KEYS if key != "password"}
        values["password"] = raw_value(variables or {}, "maintenance_password")
        return [settings_text(str(program), values, kwargs.get("options")) for program in terms]
