#!/usr/bin/env bash
# The desktop windows on a virtual X server with a window manager (Xvfb and openbox). The start
# window is mapped at 800 by 600 with the title "Quorvanel" and shows the interface (its pixels, not
# only a file); keyboard zoom works in it; "controller" created twice is one window, focused and
# maximized; full screen set over the bridge is what the window is; the window manager's close
# reaches the page, which may keep its window or destroy it, and every window hears of a destroyed
# one; Ctrl+Alt+F reaches the scoreboard's page; the kata scoreboard with both sides, a long name, a
# Japanese name with an Arabic school and photos that fail keeps its boxes apart and its texts in
# their columns, and draws no letter as the missing-glyph box, in WebKitGTK too, at the
# window's first size and full screen, and its logo-only screen shows no broken picture; closing
# "main" asks through a GTK dialog whose answer decides whether the program exits. A display that
# cannot be opened is a message and exit code 1, and so is a start window whose web view cannot
# run. The screenshots stay in the artefacts folder.
#   desktop_windows_test.sh <desktop launcher> <program> <artefacts folder>
set -euo pipefail
# The venue server binds port 8080 like the product's: a private network namespace, as for the
# other program tests; the X server runs inside it, so its sockets are this test's own as well.
if [[ -z ${IN_PRIVATE_NETWORK:-} ]] && command -v ip >/dev/null && unshare -rn true 2>/dev/null; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
if [[ -z ${ON_VIRTUAL_DISPLAY:-} ]]; then
  exec env ON_VIRTUAL_DISPLAY=1 xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$@"
fi
launcher=$1 program=$2 artefacts=$3
# The scoreboard's box and glyph checks, shared with the browser tests.
boxes=$(cd "$(dirname "$0")/../e2e" && pwd)/scoreboard-boxes.js
glyphs=$(dirname "$boxes")/missing-glyphs.js
mkdir -p "$artefacts"
work=$(mktemp -d)
export HOME=$work XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
export XDG_DOCUMENTS_DIR=$work/Documents
# Blank windows otherwise: Xvfb has no GPU buffers to share with the web process.
export WEBKIT_DISABLE_DMABUF_RENDERER=1
# GTK, fontconfig and WebKit keep their caches until the process ends, by design; they are not
# leaks of this program, and the sanitizers' other checks stay on.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Whether the X server and the window manager still run, what the window manager said, and what it
# has told the root window so far: a failure's cause is read from these afterwards.
display_state() {
  echo "--- display $DISPLAY"
  if pgrep -x Xvfb >/dev/null; then pgrep -ax Xvfb; else echo "no Xvfb runs"; fi
  if [[ -n ${wm_pid:-} ]]; then
    if kill -0 "$wm_pid" 2>/dev/null; then echo "openbox ($wm_pid) runs"; else echo "openbox ($wm_pid) has ended"; fi
  fi
  timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK _NET_SUPPORTED 2>&1 | cut -c1-300 || true
  echo "--- window manager output"; cat "$work/wm" 2>/dev/null || true
}
fail() {
  echo "FAILED: $*"
  echo "--- program output"; cat "$work/out" 2>/dev/null || true
  echo "--- program errors"; tail -n 40 "$work/err" 2>/dev/null || true
  display_state
  exit 1
}
# Waits (up to 60 s, checking every 50 ms) until the command succeeds. The command runs anew at each
# check, so whatever it compares must be read inside it (see `is`): a "$(...)" among its arguments
# is read once, before the wait, and a window that goes a moment later would never be seen going.
eventually() {
  local what=$1; shift
  local deadline=$((SECONDS + 60))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "$what"
    sleep 0.05
  done
  echo "ok at ${SECONDS}s: $what"
}
# is <expected> <command...>: the command succeeds and prints the expected text, read now.
is() {
  local said
  said=$("${@:2}") && [[ $said == "$1" ]]
}

openbox --sm-disable >"$work/wm" 2>&1 &
wm_pid=$!
pids+=("$wm_pid")
# The window manager announces itself a moment before it names what it supports, and xdotool will
# not activate a window until _NET_ACTIVE_WINDOW is named.
wm_ready() { xprop -root _NET_SUPPORTED | grep -q '\<_NET_ACTIVE_WINDOW\>'; }
eventually "the window manager started" wm_ready

# The standard error of a display that cannot be opened, and the exit code, without a hang. The
# sanitized program takes up to half a minute to start and end beside a full CTest, hence 120 s.
status=0
DISPLAY=:4093 timeout 120 "$program" >"$work/no-display" 2>&1 || status=$?
[[ $status == 1 ]] || { cat "$work/no-display"; fail "no display: expected exit code 1, got $status"; }
grep -q 'cannot open the display :4093' "$work/no-display" || { cat "$work/no-display"; fail "no display: no message"; }
echo "ok at ${SECONDS}s: no display is a message and exit code 1"

# A start window whose web process ends before its page is shown: the reason and exit code 1.
status=0
timeout 120 "$launcher" --end-web-process >"$work/no-web-view" 2>&1 </dev/null || status=$?
[[ $status == 1 ]] || { cat "$work/no-web-view"; fail "web view failure: expected exit code 1, got $status"; }
grep -q 'the web view of window main could not show its page' "$work/no-web-view" ||
  { cat "$work/no-web-view"; fail "web view failure: no message"; }
echo "ok at ${SECONDS}s: a web view that cannot run is a message and exit code 1"

cat >"$work/page.js" <<'EOF'
(() => {
  const token = new URLSearchParams(location.hash.slice(1)).get("token");
  const call = (command, args) =>
    fetch(`/__bridge/invoke/plugin:window%7C${command}`, {
      method: "POST",
      headers: { "X-Bridge-Token": token, "Content-Type": "application/json" },
      body: JSON.stringify(args),
    }).then((answer) => answer.json());
  document.addEventListener("keydown", async (event) => {
    if (!event.ctrlKey || !event.altKey || event.key.toLowerCase() !== "f") return;
    await call("set_fullscreen", { value: !(await call("is_fullscreen", {})) });
  });
})();
EOF
# The scoreboard's page reports its boxes through the log whenever its size or screen changes and
# it has settled (fonts and pictures loaded or failed).
cat "$boxes" "$glyphs" >>"$work/page.js"
cat >>"$work/page.js" <<'EOF'
(() => {
  if (location.pathname !== "/panel") return;
  const token = new URLSearchParams(location.hash.slice(1)).get("token");
  const log = (message) =>
    fetch("/__bridge/invoke/plugin:log%7Clog", {
      method: "POST",
      headers: { "X-Bridge-Token": token, "Content-Type": "application/json" },
      body: JSON.stringify({ level: 3, message }),
    });
  const frames = (n) => new Promise((resolve) => (n === 0 ? resolve() : requestAnimationFrame(() => frames(n - 1).then(resolve))));
  const screen = () => {
    if (document.querySelector("[data-testid=kata-card-ao]")) return `${innerWidth}x${innerHeight} board`;
    const logo = document.querySelector("[data-testid=panel-logo-only] img");
    if (logo && logo.complete && logo.naturalWidth > 0) return `${innerWidth}x${innerHeight} logo`;
    return null;
  };
  let reported = null;
  let busy = false;
  setInterval(async () => {
    const key = screen();
    if (busy || key === null || key === reported || [...document.images].some((image) => !image.complete)) return;
    busy = true;
    await document.fonts.ready;
    await frames(3);
    if (screen() === key) {
      const faults = [...scoreboardFaults(), ...missingGlyphs('[data-box="text"]').found.map((letter) => `drawn as a box: ${letter}`)];
      reported = key;
      await log(`scoreboard boxes ${key}: ${faults.length === 0 ? "ok" : faults.join(" | ")}`);
    }
    busy = false;
  }, 250);
})();
EOF
mkfifo "$work/answers"
exec 3<>"$work/answers"
# Nothing listens at the service address, so every photo fails as a missing one does.
"$launcher" --service-base http://127.0.0.1:9 --page-script "$work/page.js" <"$work/answers" >"$work/out" 2>"$work/err" &
program_pid=$!
pids+=("$program_pid")

state() { grep "^window-state: $1 " "$work/out" | tail -n 1; }
has_state() { state "$1" | grep -q -- "$2"; }
eventually "the start window showed its page" has_state main 'painted=1'
address=$(sed -n 's/^main window: //p' "$work/out")
[[ $address =~ ^http://127\.0\.0\.1:([0-9]+)/#token=([0-9a-f]{32})$ ]] || fail "no main window address"
port=${BASH_REMATCH[1]} main_token=${BASH_REMATCH[2]}

call() {  # <token> <command> <JSON arguments>
  curl -s -X POST -H "X-Bridge-Token: $1" -H 'Content-Type: application/json' -d "$3" \
    "http://127.0.0.1:$port/__bridge/invoke/$2"
}
plugin() { call "$1" "plugin:$2%7C$3" "$4"; }
expect_answer() {  # <expected> <token> <plugin> <command> <JSON arguments>
  local answer
  answer=$(plugin "$2" "$3" "$4" "$5")
  [[ $answer == "$1" ]] || fail "$3|$4 $5 answered $answer, expected $1"
}
answers() { [[ $(plugin "$2" "$3" "$4" "$5") == "$1" ]]; }
curl -sN "http://127.0.0.1:$port/__bridge/events?token=$main_token" >"$work/main-events" &
pids+=($!)
eventually "the start window's event stream opened" grep -q ': connected' "$work/main-events"

# windows_titled <title>: the ids of the visible windows with that title, one a line. xdotool walks
# the whole window tree, and a window that goes during the walk ends it with an X error (BadWindow):
# that walk has no answer, so the search fails and the check around it asks again. No window found is
# an answer.
windows_titled() {
  local ids
  ids=$(xdotool search --onlyvisible --name "^$1\$" 2>"$work/search-errors") || true
  [[ ! -s $work/search-errors ]] || return 1
  [[ -z $ids ]] || printf '%s\n' "$ids"
}
windows_named() {
  local ids
  ids=$(windows_titled "$1") || return 1
  if [[ -z $ids ]]; then echo 0; else wc -l <<<"$ids"; fi
}
one_window() {
  local ids
  ids=$(windows_titled "$1") && [[ -n $ids && $(wc -l <<<"$ids") == 1 ]] && echo "$ids" >"$work/found-window"
}
# window_titled <title>: the id of the one visible window with that title, once there is one.
window_titled() {
  eventually "one window is titled $1" one_window "$1"
  found=$(<"$work/found-window")
}
# opened <label> <count>: waits for the program's count-th announcement of a window with that label
# and sets $token to that window's token. A creation is answered before the window is made, and the
# last state line of a destroyed window of the same label may already say what the new one will
# show: only the new window's own announcement tells which window a token belongs to.
opened() {
  eventually "window $1 announced $2 times" is "$2" grep -c "^window opened: $1 " "$work/out"
  token=$(sed -n "s/^window opened: $1 .*#token=//p" "$work/out" | sed -n "$2p")
}

# The start window: its title, its size in logical pixels (no scaling on Xvfb), mapped.
window_titled Quorvanel
main_window=$found
geometry=$(xwininfo -id "$main_window")
grep -q 'Width: 800$' <<<"$geometry" && grep -q 'Height: 600$' <<<"$geometry" || fail "start window size: $geometry"
grep -q 'Map State: IsViewable' <<<"$geometry" || fail "start window not mapped: $geometry"
has_state main 'size=800x600' || fail "GTK's size of the start window: $(state main)"

# The interface is drawn, not a blank window: many colours inside the window's area.
left=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
top=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
colours_of_window() {  # <screenshot> <width> <height> <left> <top>
  convert "$1" -crop "$2x$3+$4+$5" +repage -format %k info:
}
rendered() {
  import -window root "$artefacts/start-window.png" &&
    (($(colours_of_window "$artefacts/start-window.png" 800 600 "$left" "$top") >= 16))
}
eventually "the start window shows the interface" rendered

# Keyboard zoom in the start window.
xdotool windowactivate --sync "$main_window"
eventually "the start window has the focus" has_state main 'focused=1'
xdotool key ctrl+plus
eventually "Ctrl+plus zooms in" has_state main 'zoom=1.10'
xdotool key ctrl+plus
eventually "Ctrl+plus zooms in again" has_state main 'zoom=1.21'
xdotool key ctrl+minus
eventually "Ctrl+minus zooms out" has_state main 'zoom=1.10'
xdotool key ctrl+0
eventually "Ctrl+0 resets the zoom" has_state main 'zoom=1.00'

# "controller" created twice: one window, focused and maximized, announced once.
controller='{"options":{"label":"controller","url":"/controller?type=kata&bracket=none","title":"Quorvanel Controller","maximized":true}}'
expect_answer null "$main_token" webview create_webview_window "$controller"
eventually "the controller window opened" has_state controller 'mapped=1'
xdotool windowactivate --sync "$main_window"
eventually "the start window has the focus again" has_state controller 'focused=0'
expect_answer null "$main_token" webview create_webview_window "$controller"
eventually "the controller is focused and maximized" has_state controller 'maximized=1 fullscreen=0 focused=1'
[[ $(grep -c '^window opened: controller ' "$work/out") == 1 ]] || fail "controller opened twice"
eventually "one controller window" is 1 windows_named 'Quorvanel Controller'
[[ $(grep -c '"label":"controller"' <(grep -A1 '^event: window://created' "$work/main-events")) == 1 ]] ||
  fail "window://created not sent once"
expect_answer true "$main_token" window is_maximized '{"label":"controller"}'
expect_answer true "$main_token" window is_focused '{"label":"controller"}'
window_titled 'Quorvanel Controller'
controller_window=$found
xprop -id "$controller_window" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ || fail "not maximized for the window manager"

# Full screen set over the bridge: the window and the answer agree, both ways.
for value in true false; do
  flag=$([[ $value == true ]] && echo 1 || echo 0)
  expect_answer null "$main_token" window set_fullscreen "{\"label\":\"controller\",\"value\":$value}"
  eventually "the controller window is full screen: $value" has_state controller "fullscreen=$flag"
  eventually "is_fullscreen answers $value" answers "$value" "$main_token" window is_fullscreen '{"label":"controller"}'
done

# The window manager's close reaches the interface's page, which destroys its window; every other
# window hears of it.
xdotool windowactivate --sync "$controller_window" key alt+F4
destroyed() { grep -A1 '^event: window://destroyed' "$work/main-events" | grep -q "\"label\":\"$1\""; }
eventually "the controller's page destroyed its window" destroyed controller
eventually "the controller window is gone" is 0 windows_named 'Quorvanel Controller'

# A page that keeps its window: this one is the test's own event stream on a window whose web view
# shows no interface. The close request reaches it and nothing else happens until the page itself
# destroys the window.
keeper='{"options":{"label":"controller","url":"/__bridge/no-interface","title":"Quorvanel Keeper"}}'
expect_answer null "$main_token" webview create_webview_window "$keeper"
opened controller 2
keeper_token=$token
eventually "the second controller window opened" has_state controller 'mapped=1 .*title=Quorvanel Keeper$'
curl -sN "http://127.0.0.1:$port/__bridge/events?token=$keeper_token" >"$work/keeper-events" &
pids+=($!)
eventually "the keeping page's stream opened" grep -q ': connected' "$work/keeper-events"
window_titled 'Quorvanel Keeper'
keeper_window=$found
xdotool windowactivate --sync "$keeper_window" key alt+F4
eventually "the close request reached the page" grep -q '^event: window://close-requested' "$work/keeper-events"
expect_answer '["main","controller"]' "$main_token" window get_all_windows '{}'
eventually "a refused close closed no window" is 1 windows_named 'Quorvanel Keeper'
expect_answer null "$keeper_token" window destroy '{}'
eventually "the kept window is gone" is 0 windows_named 'Quorvanel Keeper'
eventually "window://destroyed was sent for each" is 2 grep -c '^event: window://destroyed' "$work/main-events"

# Ctrl+Alt+F reaches the page of a window with zoom hotkeys (the scoreboard's full-screen key): a
# page whose script switches its own window's full screen on that key, as the scoreboard's does.
expect_answer null "$main_token" webview create_webview_window \
  '{"options":{"label":"panel","url":"/__bridge/no-interface","title":"Quorvanel Panel","maximized":true}}'
opened panel 1
panel_token=$token
eventually "the scoreboard showed its page" has_state panel 'painted=1 .*title=Quorvanel Panel$'
window_titled 'Quorvanel Panel'
panel_window=$found
xdotool windowactivate --sync "$panel_window"
eventually "the scoreboard has the focus" has_state panel 'focused=1'
xdotool key ctrl+alt+f
eventually "Ctrl+Alt+F made the scoreboard full screen" has_state panel 'fullscreen=1'
eventually "is_fullscreen of the scoreboard agrees" answers true "$main_token" window is_fullscreen '{"label":"panel"}'
has_state panel 'zoom=1.00' || fail "Ctrl+Alt+F zoomed the page"

# The kata scoreboard, both sides, a 49-character name and photos that fail, in a new window "panel".
expect_answer null "$panel_token" window destroy '{}'
eventually "the first scoreboard window is gone" is 0 windows_named 'Quorvanel Panel'
store() {  # <store> <JSON state>
  local answer
  answer=$(curl -s -X POST -H "X-Bridge-Token: $main_token" -H 'Content-Type: application/json' \
    -d "{\"store\":\"$1\",\"state\":$2}" "http://127.0.0.1:$port/__bridge/store/patch")
  [[ $answer == null ]] || fail "store $1: $answer"
}
kata_side() {  # <bracket> <athlete> <name> <school> <total> <kata>
  printf '{"bracketId":"%s","totalScore":%s,"scores":[],"status":null,"kata":"%s","participant":{"id":%s,"name":"%s","contingent":"Greece","school":"%s","members":[]}}' \
    "$1" "$5" "$6" "$2" "$3" "$4"
}
store panelWindow '{"type":"kata"}'
store showPanel '{"show":true}'
store panelMeta '{"tatami":"Tatami 2","eventClass":"Kata Female Individual Senior Open Category","tournament":"Pool 1","match":"Match 1"}'
store kataMatch "{\"showBoth\":true,\"showScore\":true,\"active\":\"aka\",\"type\":\"single\",\"scoringMode\":\"number\",
  \"aka\":$(kata_side l-c2 404 'Maximilian Alexandros Papadopoulos Konstantinidis' 'Shotokan Karate Academy of Northern Thessaloniki' 21.7 '99. Unsu'),
  \"ao\":$(kata_side l-c3 132 '山田 太郎' 'محمد عبد الله' 22 '12. Kanku Dai')}"
expect_answer null "$main_token" webview create_webview_window '{"options":{"label":"panel","url":"/panel","title":"Scoreboard"}}'
opened panel 2
window_titled Scoreboard
scoreboard_window=$found
boxes_at() {  # <screen> <screenshot>: the page's report on that screen is "ok"
  eventually "the scoreboard reported its boxes: $1" grep -q "scoreboard boxes $1:" "$work/out"
  sleep 1  # the screen shows the page's last frame a moment after the page has drawn it
  import -window "$scoreboard_window" "$artefacts/$2"
  local report
  report=$(grep "scoreboard boxes $1:" "$work/out" | tail -n 1)
  [[ $report == *": ok" ]] || fail "WebKitGTK: $report"
}
boxes_at '1024x768 board' scoreboard-kata-both-1024x768.png
expect_answer null "$main_token" window set_fullscreen '{"label":"panel","value":true}'
boxes_at '1280x1024 board' scoreboard-kata-both-1280x1024.png
store showPanel '{"show":false}'
boxes_at '1280x1024 logo' scoreboard-logo-only-1280x1024.png

# Closing "main": the confirmation, declined, keeps everything; accepted, ends the program with 0.
confirmation='^dialog: Quorvanel|Are you sure?|Yes, Please close the app|No$'
xdotool windowactivate --sync "$main_window" key alt+F4
eventually "the close confirmation is shown" grep -q "$confirmation" "$work/out"
eventually "the dialog is on screen" is 2 windows_named Quorvanel
import -window root "$artefacts/close-confirmation.png"
echo decline >&3
eventually "the declined dialog went away" is 1 windows_named Quorvanel
kill -0 "$program_pid" || fail "declining ended the program"
expect_answer '["main","panel"]' "$main_token" window get_all_windows '{}'
xdotool windowactivate --sync "$main_window" key alt+F4
eventually "the confirmation is shown again" is 2 grep -c "$confirmation" "$work/out"
echo accept >&3
status=0
wait "$program_pid" || status=$?
[[ $status == 0 ]] || fail "accepting the confirmation: exit code $status"
echo "desktop windows: all checks passed; screenshots in $artefacts"
