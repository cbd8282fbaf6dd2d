#!/usr/bin/env bash
# Builds the packages with scripts/package and installs them with dpkg on a
# throwaway root (a directory with an empty dpkg database of its own; the system's
# libraries are not in it, so dependencies are checked in the control fields
# instead): files and modes, the settings file kept over a reinstall, nothing left
# after a purge. lintian must find no error and no warning in either package.
#   package_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing packages needs root" >&2
    exit 77
fi

work=$(mktemp -d /tmp/maint-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# The package build lies in the tree beside the test build, one level down as it is:
# under the test script's compiler cache (paths taken relative to the tree) it then
# compiles nothing the test build already compiled.
package_build=$source_dir/build-package-test
trap 'rm -rf "$work" "$package_build"' EXIT
"$source_dir/scripts/package" "$package_build" >"$work/build.log" 2>&1 || { tail -30 "$work/build.log"; fail "scripts/package"; }
main=$(ls "$package_build"/customs-maintenance_*.deb)
desktop=$(ls "$package_build"/customs-maintenance-desktop_*.deb)

# Dependencies come from the binaries; Qt only through the recommended module.
depends=$(dpkg-deb -f "$main" Depends)
for library in libc6 libssl3 libstdc++6; do
    [[ $depends == *"$library"* ]] || fail "customs-maintenance does not depend on $library: $depends"
done
[[ $depends != *qt* ]] || fail "customs-maintenance depends on Qt: $depends"
[[ $(dpkg-deb -f "$main" Recommends) == *customs-maintenance-desktop* ]] || fail "the desktop module is not recommended"
[[ $(dpkg-deb -f "$desktop" Depends) == *libqt6widgets6* ]] || fail "the module does not depend on Qt"
dpkg-deb --ctrl-tarfile "$main" | tar -xO ./conffiles | grep -qx /etc/maintenance.cnf || fail "no conffile"
for package in "$main" "$desktop"; do
    [[ $(dpkg-deb -f "$package" Maintainer) != *localhost* ]] || fail "$package: Maintainer $(dpkg-deb -f "$package" Maintainer)"
done
lintian --fail-on error,warning --tag-display-limit 0 "$main" "$desktop" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian"; }

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
install_packages() {
    dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null -i "$@" </dev/null >"$work/dpkg.log" 2>&1 ||
        { cat "$work/dpkg.log"; fail "dpkg -i $*"; }
}
install_packages "$main" "$desktop"

mode() { stat -c '%a %U' "$1"; }
[ "$(mode "$root/usr/bin/tariffupdate")" = "755 root" ] || fail "tariffupdate: $(mode "$root/usr/bin/tariffupdate")"
[ "$(mode "$root/usr/bin/alter")" = "755 root" ] || fail "alter: $(mode "$root/usr/bin/alter")"
[ "$(mode "$root/etc/maintenance.cnf")" = "600 root" ] || fail "maintenance.cnf: $(mode "$root/etc/maintenance.cnf")"
cmp -s "$root/etc/maintenance.cnf" "$source_dir/packaging/maintenance.cnf" || fail "maintenance.cnf is not the shipped one"
# It names no account and no password: a stock server's root logs in over the socket.
! grep -Eq '^[[:space:]]*(user|password)[[:space:]]*=' "$root/etc/maintenance.cnf" || fail "maintenance.cnf names an account"
for doc in copyright changelog.gz; do
    for package in customs-maintenance customs-maintenance-desktop; do
        [ -f "$root/usr/share/doc/$package/$doc" ] || fail "no /usr/share/doc/$package/$doc"
    done
done
for page in tariffupdate alter; do
    [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "no compressed man page $page(1)"
done
ls "$root"/usr/lib/*/maintenance/libmaintenance_ui_qt.so >/dev/null 2>&1 || fail "no desktop module under lib"
"$root/usr/bin/tariffupdate" --version | grep -q '^tariffupdate ' || fail "the installed program does not start"

# The administrator's account survives a reinstall.
echo "# edited by the administrator" >>"$root/etc/maintenance.cnf"
install_packages "$main"
grep -q "edited by the administrator" "$root/etc/maintenance.cnf" || fail "a reinstall replaced the edited settings file"
[ "$(mode "$root/etc/maintenance.cnf")" = "600 root" ] || fail "maintenance.cnf after reinstall: $(mode "$root/etc/maintenance.cnf")"

dpkg --root="$root" --force-script-chrootless --log=/dev/null --purge customs-maintenance-desktop customs-maintenance \
    >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)
[ -z "$left" ] || fail "left after purge: $left"
echo "packages built, installed, reinstalled and purged cleanly"
