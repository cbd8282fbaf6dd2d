#!/usr/bin/env bash
# Builds the packages with scripts/package and installs them with dpkg on a
# throwaway root (a directory with an empty dpkg database of its own; the system's
# libraries are not in it, so dependencies are checked in the control fields
# instead): the version everywhere, files and modes, the administrator's guide, the
# settings file kept over a reinstall and over an upgrade from 1.0.0 (which shipped
# it as a conffile), nothing left after a purge. lintian must find no error, no
# warning and no missing hardening in either package.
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
for package in "$main" "$desktop"; do
    [[ $(dpkg-deb -f "$package" Maintainer) != *localhost* ]] || fail "$package: Maintainer $(dpkg-deb -f "$package" Maintainer)"
done
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$main" "$desktop" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian"; }
! grep -q 'hardening-no-' "$work/lintian.log" || { cat "$work/lintian.log"; fail "lintian: built without hardening"; }

# The release's version, written once in CMakeLists.txt, is the packages', the
# changelog's latest entry (above every earlier one) and what --version prints.
version=$(sed -n 's/^project(customs_maintenance VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
for package in "$main" "$desktop"; do
    [ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "$package: Version $(dpkg-deb -f "$package" Version), not $version"
done
[[ $(dpkg-deb -f "$desktop" Depends) == *"customs-maintenance (= $version)"* ]] || fail "the module does not depend on its release"
# The settings file is no conffile (dpkg would ask about an edited one on an upgrade
# whose text changed, and fail without a terminal): the postinst installs it.
! dpkg-deb --ctrl-tarfile "$main" | tar -t | grep -q conffiles || fail "the package has conffiles"
! dpkg-deb -c "$main" | grep -q ' \./etc/' || fail "the package ships files in /etc"

new_root() {
    mkdir -p "$root/etc" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
}
# No --force-conf*: dpkg -i alone, its standard input no terminal.
install_packages() {
    dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null -i "$@" </dev/null >"$work/dpkg.log" 2>&1 ||
        { cat "$work/dpkg.log"; fail "dpkg -i $*"; }
}
purge_and_check() {
    dpkg --root="$root" --force-script-chrootless --log=/dev/null --purge "$@" \
        >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
    local left
    left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)
    [ -z "$left" ] || fail "left after purge: $left"
}
root=$work/root
new_root
install_packages "$main" "$desktop"

mode() { stat -c '%a %U' "$1"; }
[ "$(mode "$root/usr/bin/tariffupdate")" = "755 root" ] || fail "tariffupdate: $(mode "$root/usr/bin/tariffupdate")"
[ "$(mode "$root/usr/bin/alter")" = "755 root" ] || fail "alter: $(mode "$root/usr/bin/alter")"
[ "$(mode "$root/etc/maintenance.cnf")" = "600 root" ] || fail "maintenance.cnf: $(mode "$root/etc/maintenance.cnf")"
template=usr/share/customs-maintenance/maintenance.cnf
cmp -s "$root/etc/maintenance.cnf" "$source_dir/packaging/maintenance.cnf" || fail "maintenance.cnf is not the shipped one"
cmp -s "$root/$template" "$source_dir/packaging/maintenance.cnf" || fail "no template /$template"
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
for program in tariffupdate alter; do
    printed=$("$root/usr/bin/$program" --version) || fail "$program --version: exit code $?"
    [ "$printed" = "$program $version" ] || fail "$program --version prints '$printed', not '$program $version'"
done
changelog=$(zcat "$root/usr/share/doc/customs-maintenance/changelog.gz")
releases=$(sed -n 's/^customs-maintenance (\([^)]*\)).*/\1/p' <<<"$changelog")
[ "$(head -1 <<<"$releases")" = "$version" ] || fail "the changelog's latest entry is $(head -1 <<<"$releases"), not $version"
for release in $(tail -n +2 <<<"$releases"); do
    dpkg --compare-versions "$release" lt "$version" || fail "the changelog's $release is not before $version"
done

# The administrator's guide, its links leading to pages installed beside it; the
# man pages point there, not to a source tree.
guide=$root/usr/share/doc/customs-maintenance
for page in admin-guide.md admin/undo.md admin/changes.md admin/settings.md admin/reports.md; do
    [ -s "$guide/$page" ] || fail "no guide page /usr/share/doc/customs-maintenance/$page"
done
grep -q 'admin/undo.md' "$guide/admin-guide.md" || fail "the guide's index does not lead to the undo"
grep -q 'run record' "$guide/admin/changes.md" || fail "the installed guide does not explain the run record"
while IFS=: read -r page link; do
    target=${link%%#*}
    [ -e "$(dirname "$page")/$target" ] || fail "${page#"$root"} links to $link, which is not installed"
done < <(grep -o '](\([^):#]*\)\(#[^)]*\)\?)' -r "$guide" --include='*.md' | sed 's/](\(.*\))$/\1/' | grep -v '^[^:]*:#')
for page in tariffupdate alter; do
    text=$(zcat "$root/usr/share/man/man1/$page.1.gz")
    [[ $(head -1 <<<"$text") == *"\"customs-maintenance $version\""* ]] ||
        fail "$page(1) is not the page of $version: $(head -1 <<<"$text")"
    [[ ${text,,} != *"source tree"* ]] || fail "$page(1) points to the source tree"
    [[ $text == *"/usr/share/doc/customs-maintenance/admin-guide.md"* ]] || fail "$page(1) does not point to the installed guide"
done

# The administrator's account survives a reinstall.
echo "# edited by the administrator" >>"$root/etc/maintenance.cnf"
install_packages "$main"
grep -q "edited by the administrator" "$root/etc/maintenance.cnf" || fail "a reinstall replaced the edited settings file"
[ "$(mode "$root/etc/maintenance.cnf")" = "600 root" ] || fail "maintenance.cnf after reinstall: $(mode "$root/etc/maintenance.cnf")"
purge_and_check customs-maintenance-desktop customs-maintenance

# An upgrade from 1.0.0, which shipped the settings file as a conffile with other
# comments: with dpkg -i alone and no terminal, an edited copy is kept and dpkg ends
# with 0; a copy as 1.0.0 shipped it takes the new text. The 1.0.0 package is this
# one with 1.0.0's version, conffile and scripts.
old_tree=$work/old
dpkg-deb -R "$main" "$old_tree"
sed -i 's/^Version: .*/Version: 1.0.0/' "$old_tree/DEBIAN/control"
rm -f "$old_tree/DEBIAN/postinst" "$old_tree/DEBIAN/postrm"
echo /etc/maintenance.cnf >"$old_tree/DEBIAN/conffiles"
install -D -m 0600 "$source_dir/tests/package/maintenance-1.0.0.cnf" "$old_tree/etc/maintenance.cnf"
old=$work/customs-maintenance_1.0.0.deb
dpkg-deb -Znone -b "$old_tree" "$old" >/dev/null
for copy in edited shipped; do
    root=$work/root-$copy
    new_root
    install_packages "$old"
    [ "$copy" = shipped ] || echo "user=maint # edited by the administrator" >>"$root/etc/maintenance.cnf"
    before=$(cat "$root/etc/maintenance.cnf")
    install_packages "$main"
    installed=$(dpkg-query --root="$root" -W -f='${Version}' customs-maintenance)
    [ "$installed" = "$version" ] || fail "after the upgrade over a $copy copy: version $installed"
    if [ "$copy" = edited ]; then
        [ "$(cat "$root/etc/maintenance.cnf")" = "$before" ] || fail "the upgrade changed the edited settings file"
    else
        cmp -s "$root/etc/maintenance.cnf" "$source_dir/packaging/maintenance.cnf" || fail "the upgrade left 1.0.0's text"
    fi
    [ "$(mode "$root/etc/maintenance.cnf")" = "600 root" ] || fail "maintenance.cnf after the upgrade: $(mode "$root/etc/maintenance.cnf")"
    purge_and_check customs-maintenance
done
echo "packages $version built, installed, reinstalled, upgraded from 1.0.0 and purged cleanly"
