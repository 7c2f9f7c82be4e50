#!/usr/bin/env bash
# The example playbooks of docs/fleet.md (examples/ansible/), run by
# ansible-playbook against this machine with a local connection, on a home
# folder of the test's with two Windows installations (a damaged start-up
# file, and a missing one), with no display: the first run restores both and
# reports each changed; the second reports nothing changed and nothing
# failed; the undo play puts both back as they were.
# Usage: ansible.sh PROGRAM
source "$(dirname "$0")/lib.sh" "$1"
examples="$(realpath "$(dirname "$0")/../../examples/ansible")"
command -v ansible-playbook >/dev/null || fail "ansible-playbook (Debian package ansible-core) is needed"
unset DISPLAY WAYLAND_DISPLAY WINEPREFIX XDG_STATE_HOME
export HOME="$WORK/home"
# Ansible's own files in the test's folders, and no configuration but its defaults.
unset ANSIBLE_CONFIG
cd "$WORK" # where an ansible.cfg would be read from
export ANSIBLE_LOCAL_TEMP="$WORK/ansible-local" \
    ANSIBLE_REMOTE_TEMP="$WORK/ansible-remote" ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 \
    ANSIBLE_STDOUT_CALLBACK=default ANSIBLE_LOAD_CALLBACK_PLUGINS=0

damaged="$HOME/.wine/drive_c/windows"
missing="$HOME/.local/share/wineprefixes/game/drive_c/windows"
for windows in "$damaged" "$missing"; do
    mkdir -p "$windows/system32" "$windows/repair"
    printf 'REM repair copy\r\n' >"$windows/repair/autoexec.nt"
done
printf 'REM mine\r\n' >"$damaged/system32/autoexec.nt"
cp "$damaged/system32/autoexec.nt" "$WORK/mine"
printf '[desktops]\nlocalhost ansible_connection=local ansible_python_interpreter=%s\n' \
    "$(command -v python3)" >"$WORK/inventory"

# play PLAYBOOK: runs it; its output in $WORK/play.log.
play() {
    ansible-playbook -i "$WORK/inventory" -e qdr="$PROGRAM" "$examples/$1" >"$WORK/play.log" 2>&1 ||
        fail "$1 failed: $(cat "$WORK/play.log")"
}
# changed: the installations a play's loop reported changed, one a line, sorted.
changed() {
    sed -n 's/^changed: \[localhost\] => (item=\(.*\))$/\1/p' "$WORK/play.log" | sort
}
recap() {
    grep -E '^localhost +:' "$WORK/play.log"
}
both=$(printf '%s\n' "$HOME/.local/share/wineprefixes/game" "$HOME/.wine" | sort)

play restore.yml
[ "$(changed)" = "$both" ] || fail "the first run changed: $(cat "$WORK/play.log")"
for windows in "$damaged" "$missing"; do
    cmp -s "$windows/repair/autoexec.nt" "$windows/system32/autoexec.nt" ||
        fail "$windows was not restored"
done

play restore.yml
[ -z "$(changed)" ] && [[ $(recap) == *" changed=0 "*" failed=0 "* ]] ||
    fail "the second run: $(cat "$WORK/play.log")"

play undo.yml
[ "$(changed)" = "$both" ] && [[ $(recap) == *" failed=0 "* ]] || fail "the undo: $(cat "$WORK/play.log")"
cmp -s "$WORK/mine" "$damaged/system32/autoexec.nt" || fail "the damaged file was not put back"
[ ! -e "$missing/system32/autoexec.nt" ] || fail "the restored file where none was is still there"
echo "PASS"
