#!/usr/bin/env bash
# Names in every script in the desktop's WebKitGTK windows, on a virtual X server of 1366x768 and of
# 1920x1080: the operator window and the scoreboard, full screen, with a Japanese and an Arabic name
# on the kumite match (and a long Arabic and a long Hebrew one below, in the next match). Takes a
# screenshot of each window, and measures the resident memory of each window's web process, with the
# desk's script fonts and with them hidden from fontconfig (as on a machine without them). Prints one
# line per run; the screenshots go to the artefacts folder.
#   bench/names_desktop.sh [build folder, default build/dev] [artefacts, default build/e2e-artefacts/names-webkit]
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${IN_PRIVATE_NETWORK:-} ]]; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
build=${1:-build/dev}
artefacts=${2:-build/e2e-artefacts/names-webkit}
launcher=$build/tests/quorvanel_desktop_launcher
[[ -x $launcher ]] || { echo "build $launcher first"; exit 1; }
mkdir -p "$artefacts"

# One run on its own X server: <fonts: with|without> <width> <height>.
if [[ -n ${ON_VIRTUAL_DISPLAY:-} ]]; then
  fonts=$3 width=$4 height=$5
  work=$(mktemp -d)
  pids=()
  trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT
  export HOME=$work XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config XDG_DOCUMENTS_DIR=$work/Documents
  export WEBKIT_DISABLE_DMABUF_RENDERER=1
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
  if [[ $fonts == without ]]; then
    # The machine's fonts but the Noto families the desk installs for the scripts.
    cat >"$work/fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="no">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><glob>/usr/share/fonts/truetype/noto/*</glob><glob>/usr/share/fonts/opentype/noto/*</glob></rejectfont></selectfont>
</fontconfig>
EOF
    export FONTCONFIG_FILE=$work/fonts.conf
  fi
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  until xprop -root _NET_SUPPORTED 2>/dev/null | grep -q '\<_NET_ACTIVE_WINDOW\>'; do sleep 0.05; done
  "$launcher" --service-base http://127.0.0.1:9 </dev/null >"$work/out" 2>"$work/err" &
  program=$!
  pids+=("$program")
  wait_for() {  # <pattern>
    local deadline=$((SECONDS + 90))
    until grep -q "$1" "$work/out"; do
      ((SECONDS < deadline)) || { echo "no '$1' in:"; cat "$work/out"; tail -20 "$work/err"; exit 1; }
      sleep 0.1
    done
  }
  wait_for '^window-state: main .*painted=1'
  address=$(sed -n 's/^main window: //p' "$work/out")
  port=$(sed -E 's|^http://127\.0\.0\.1:([0-9]+)/.*|\1|' <<<"$address")
  token=${address##*token=}
  post() {  # <path> <JSON>
    curl -sf -X POST -H "X-Bridge-Token: $token" -H 'Content-Type: application/json' --data-binary "$2" "http://127.0.0.1:$port$1" >/dev/null
  }
  # The web processes the program started, each with its resident memory in KiB.
  web_processes() {
    local pid
    for pid in $(pgrep -f WebKitWebProcess); do
      local up=$pid
      while ((up > 1)); do
        [[ $up == "$program" ]] && { echo "$pid $(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")"; break; }
        up=$(awk '/^PPid/ { print $2 }' "/proc/$up/status" 2>/dev/null || echo 1)
      done
    done
  }
  known=""
  # The resident memory of the web process that came with the newest window, in MiB.
  newest_rss() {
    local line pid rss
    while read -r pid rss; do
      [[ " $known " == *" $pid "* ]] && continue
      known="$known $pid"
      echo "$((rss / 1024))"
      return
    done < <(web_processes)
    echo "?"
  }
  settle() { sleep 4; }
  settle
  main_rss=$(newest_rss)

  created='"2025-03-01T09:00:00"'
  node() {  # <i> <name> <contingent>
    local i=$1 match=$(($1 < 4)) parent=null
    ((i > 1)) && parent="\"np-$((i / 2))\""
    if ((match)); then
      printf '{"id":"np-%s","parent_id":%s,"lft_uuid":"np-%s","rgt_uuid":"np-%s","match_num":%s,"kumite_tournament_id":"np","status":null,"c1":null,"c2":null,"score":null,"athlete_id":null,"athlete_name":null,"athlete_nickname":null,"athlete_school":null,"athlete_contingent":null,"vr_status":false}' \
        "$i" "$parent" $((2 * i)) $((2 * i + 1)) "$([[ $i == 1 ]] && echo 3 || echo $((i - 1)))"
    else
      printf '{"id":"np-%s","parent_id":%s,"lft_uuid":null,"rgt_uuid":null,"match_num":null,"kumite_tournament_id":"np","status":null,"c1":null,"c2":null,"score":null,"athlete_id":%s,"athlete_name":"%s","athlete_nickname":null,"athlete_school":"Dojo","athlete_contingent":"%s","vr_status":false}' \
        "$i" "$parent" $((800 + i)) "$2" "$3"
    fi
  }
  class='{"id":80,"event_id":80,"name":"Kumite Open","type_":"kumite","category":"single","sub_category":"senior","botb":false,"checksum":"c80","drawn_at":'$created',"referchange_mode":"multiple","downloaded_at":'$created',"tournament_system":"referchange"}'
  post /__bridge/invoke/save_event '{"event":{"id":80,"name":"World Names Open","tournament_system":"referchange","game_rule":"2023","created_at":'$created',"updated_at":null},"eventClasses":['"$class"']}'
  nodes="$(node 1),$(node 2),$(node 3),$(node 4 '山田 太郎' '日本空手協会'),$(node 5 'محمد عبد الله' 'مصر'),$(node 6 'محمد عبد الله عبد الرحمن بن عبد العزيز بن فيصل الهاشمي القرشي المكي المدني' 'الاتحاد المصري للكاراتيه'),$(node 7 'יוסף בן אברהם כהן-לוי מירושלים העתיקה והגליל העליון ומבית שמש הרחוקה' 'ישראל')"
  post /__bridge/invoke/save_event_class_brackets '{"data":{"event_class":'"$class"',"data":{"type":"Kumite","data":[{"id":"np","event_class_id":80,"pool":0,"finalized":false,"checksum":"ck","brackets":['"$nodes"']}]},"teams":null,"medals":[]},"overwrite":true}'

  post "/__bridge/invoke/plugin:webview%7Ccreate_webview_window" '{"options":{"label":"controller","url":"/controller?type=kumite&bracket=np-2","title":"Operator","fullscreen":true}}'
  wait_for '^window-state: controller .*painted=1'
  wait_for "^window-state: controller .*size=${width}x${height}"
  settle
  import -window root "$artefacts/operator-$fonts-fonts-${width}x${height}.png"
  controller_rss=$(newest_rss)

  post /__bridge/store/patch '{"store":"showPanel","state":{"show":true}}'
  post /__bridge/store/patch '{"store":"panelWindow","state":{"type":"kumite"}}'
  post /__bridge/store/patch '{"store":"panelMeta","state":{"tatami":"Tatami 1","eventClass":"Kumite Open","tournament":"Pool 1","match":"Match 1"}}'
  post "/__bridge/invoke/plugin:webview%7Ccreate_webview_window" '{"options":{"label":"panel","url":"/panel","title":"Scoreboard","fullscreen":true}}'
  wait_for '^window-state: panel .*painted=1'
  wait_for "^window-state: panel .*size=${width}x${height}"
  settle
  import -window root "$artefacts/scoreboard-$fonts-fonts-${width}x${height}.png"
  panel_rss=$(newest_rss)
  echo "fonts $fonts, ${width}x${height}: web process resident memory main ${main_rss} MiB, operator ${controller_rss} MiB, scoreboard ${panel_rss} MiB"
  kill -INT "$program"
  wait "$program" || true
  exit 0
fi

for fonts in with without; do
  for size in 1366x768 1920x1080; do
    env ON_VIRTUAL_DISPLAY=1 xvfb-run -a -s "-screen 0 ${size}x24" "$0" "$build" "$artefacts" "$fonts" "${size%x*}" "${size#*x}"
  done
done
echo "screenshots in $artefacts"
