# Sourced by the tests that start the program themselves (program_start_test.sh,
# program_folders_test.sh): waits for a headless start to be ready for calls.
#
# wait_for_ready <pid> <output file> <label>: waits up to 30 s for "database ready" in the output,
# then sets `bridge_port` and `bridge_token` from the main window's address. Ends the test, with the
# output, if the program ends first, never gets there, or logs no such address.
wait_for_ready() {
  local pid=$1 out=$2 label=$3
  local deadline=$((SECONDS + 30))
  until grep -q 'database ready' "$out"; do
    kill -0 "$pid" 2>/dev/null || { cat "$out"; echo "$label: the program ended early"; exit 1; }
    ((SECONDS < deadline)) || { cat "$out"; echo "$label: no \"database ready\" within 30 s"; exit 1; }
    sleep 0.05
  done
  local address
  address=$(sed -n 's/^main window: //p' "$out")
  [[ $address =~ ^http://127\.0\.0\.1:([0-9]+)/#token=([0-9a-f]{32})$ ]] ||
    { cat "$out"; echo "$label: no main window line"; exit 1; }
  bridge_port=${BASH_REMATCH[1]}
  bridge_token=${BASH_REMATCH[2]}
}
