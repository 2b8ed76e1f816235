# shellcheck shell=bash disable=SC2154 # servers, root, builds, wanted_specs: the sourcing script's
# The ways of installing the release folder, each followed by a client or the script suites
# against what it installed, and each way of removing followed by a search for what is left.
# Sourced by scripts/wine-tests.sh once nothing is registered any more; uses its `record`,
# `loader_of`, `view_of`, `want_absent`, `want_present`, `check_wanted`, `check_registered`,
# `servers` and `run_script_suite`.
#   run_install_checks RELEASE_FOLDER WORK_FOLDER
#
# Wine differs from Windows here, and the checks say where:
# - Wine's COM reads classes from HKLM\Software\Classes only; Windows merges the user's
#   HKCU\Software\Classes over it. After a per-user registration the script suites run with
#   our keys copied into the machine view (removed afterwards), as Windows would see them.
# - HKCU\Software\Classes\CLSID has no 32-bit view under Wine, so per-user registrations of the
#   two bitnesses share one InprocServer32 entry (the last registered); on Windows they do not.
# - Wine's msi ignores MSIINSTALLPERUSER (it turns ALLUSERS=2 into 1 for administrators), so
#   the per-user package installation is checked only in the package's tables.
# - Wine's type library marshaller registers the library it finds through an activation
#   context; the registration-free proxy check removes what Wine wrote.

# Classes keys of one server: ProgID, CLSID, interface, type library.
server_keys() {  # server_keys SERVER
  local dll progid clsid iid libid version
  IFS='|' read -r dll progid clsid iid libid version <<<"$1"
  printf '%s\n' "$progid" "CLSID\\$clsid" "Interface\\$iid" "TypeLib\\$libid"
}

# MSI's packed form of a GUID, as used in the Installer keys.
packed_guid() {
  local g="${1//[\{\}-]/}" out="" i
  out="$(rev <<<"${g:0:8}")$(rev <<<"${g:8:4}")$(rev <<<"${g:12:4}")"
  for ((i = 16; i < 32; i += 2)); do out+="${g:i+1:1}${g:i:1}"; done
  printf '%s' "$out"
}

# check_nothing_left LABEL [PRODUCT_CODE...]: no key of ours in either registry view, machine
# or user, no Installer entry of the packages and no product folder.
check_nothing_left() {
  local label="$1" view classes key server code folder checked
  shift
  for view in 64 32; do
    for classes in 'HKLM\Software\Classes' 'HKCU\Software\Classes'; do
      for server in "${servers[@]}"; do
        while IFS= read -r key; do want_absent "$view" "$classes\\$key"; done < <(server_keys "$server")
      done
    done
  done
  for code in "$upgrade_code" "$@"; do
    want_absent 64 "HKLM\\Software\\Classes\\Installer\\UpgradeCodes\\$(packed_guid "$code")"
    want_absent 64 "HKLM\\Software\\Classes\\Installer\\Products\\$(packed_guid "$code")"
    want_absent 64 "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code"
  done
  checked="${#wanted_specs[@]}"
  check_wanted
  for folder in "$WINEPREFIX/drive_c/Program Files/plenq_zorvik" \
    "$WINEPREFIX/drive_c/Program Files (x86)/plenq_zorvik" \
    "$WINEPREFIX/drive_c/users/"*/AppData/Local/Programs/plenq_zorvik; do
    if [ -e "$folder" ]; then
      echo "    still present: $folder"; problems=$((problems + 1))
    fi
  done
  echo "    $label: looked for $checked keys and 3 folders"
  record "$label: nothing of ours left" "$problems"
}

# check_suites LABEL ARCH...: the script suites and check.vbs through cscript of each bitness.
check_suites() {
  local label="$1" arch out status
  shift
  for arch in "$@"; do
    mkdir -p "$work/suites-$label-$arch"
    run_script_suite "$arch/scripts, $label" "$(loader_of "$arch")" "$work/suites-$label-$arch"
    status=0
    timeout 120 "$(loader_of "$arch")" cscript //nologo "$(winepath -w "$release/check.vbs")" \
      </dev/null >"$work/check.out" 2>&1 || status=$?
    out="$(tr -d '\r' <"$work/check.out")"
    if ! grep -qx 'check.vbs: [0-9]* passed, 0 failed' <<<"$out"; then
      # shellcheck disable=SC2001 # every line indented
      sed 's/^/    /' <<<"$out"
      [ "$status" -ne 0 ] || status=99
    fi
    record "$arch/check.vbs, $label" "$status"
  done
}

# run_tool LABEL COMMAND...: runs a Windows program, records its exit status.
run_tool() {
  local label="$1" status=0
  shift
  timeout 300 "$@" </dev/null >"$work/tool.out" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then tr -d '\r' <"$work/tool.out" | sed 's/^/    /' | tail -n 30; fi
  record "$label" "$status"
}

# The release's DLL of SERVER for ARCH, as a Windows path.
release_dll() {  # release_dll ARCH SERVER
  local dll="${2%%|*}" folder=x64
  [ "$1" = i686 ] && folder=x86
  winepath -w "$release/$folder/$(basename "$dll")" 2>/dev/null
}

check_registration_free() {
  local arch app folder loader server key view
  for arch in x86_64 i686; do
    loader="$(loader_of "$arch")"
    folder=x64
    [ "$arch" = i686 ] && folder=x86
    # An application folder with the DLLs only (their manifests embedded), one with the
    # manifest files beside them, and one whose program carries the manifest itself.
    for app in embedded files default; do
      mkdir -p "$work/app-$arch-$app/scratch"
      cp "$builds_root-$arch/wintests/install/regfree_client.exe" "$release/$folder/"*.dll \
        "$work/app-$arch-$app/"
      [ "$app" = embedded ] || cp "$release/$folder/"*.manifest "$work/app-$arch-$app/"
    done
    cp "$release/example-app.exe.manifest" "$work/app-$arch-embedded/app.manifest"
    cp "$release/example-app.exe.manifest" "$work/app-$arch-files/app.manifest"
    cp "$release/example-app.exe.manifest" "$work/app-$arch-default/regfree_client.exe.manifest"
    for app in embedded files; do
      run_tool "$arch/registration-free, manifests $app" "$loader" \
        "$work/app-$arch-$app/regfree_client.exe" activate \
        "$(winepath -w "$work/app-$arch-$app/app.manifest")" \
        "$(winepath -w "$work/app-$arch-$app/scratch")"
    done
    run_tool "$arch/registration-free, the program's own manifest" "$loader" \
      "$work/app-$arch-default/regfree_client.exe" default \
      "$(winepath -w "$work/app-$arch-default/scratch")"
    check_nothing_left "$arch/registration-free"
    run_tool "$arch/registration-free, a proxy from another apartment" "$loader" \
      "$work/app-$arch-files/regfree_client.exe" proxy \
      "$(winepath -w "$work/app-$arch-files/app.manifest")"
    # What Wine's marshaller registered on its own, in both views (see the top of this file).
    for server in "${servers[@]}"; do
      while IFS= read -r key; do
        case "$key" in TypeLib* | Interface*)
          for view in /usr/lib/wine/wine64 wine; do
            "$view" reg delete "HKLM\\Software\\Classes\\$key" /f >/dev/null 2>&1 || true
          done ;;
        esac
      done < <(server_keys "$server")
    done
    check_nothing_left "$arch/registration-free, after the proxy"
  done
}

check_user_regsvr32() {
  local arch loader server dll key status
  for arch in x86_64 i686; do
    loader="$(loader_of "$arch")"
    for server in "${servers[@]}"; do
      dll="$(winepath -w "$builds_root-$arch/${server%%|*}" 2>/dev/null)"
      run_tool "$arch/regsvr32 /n /i:user $(basename "${server%%|*}")" "$loader" regsvr32 /s /n \
        /i:user "$dll"
      check_registered "$arch" "$server" 'HKCU\Software\Classes' "$dll" "per-user "
    done
    for server in "${servers[@]}"; do
      while IFS= read -r key; do want_absent "$(view_of "$arch")" "HKLM\\Software\\Classes\\$key"; done \
        < <(server_keys "$server")
    done
    check_wanted
    record "$arch/per-user registration writes nothing for the machine" "$problems"
    # Windows' view of the classes: the user's keys over the machine's (see the top).
    for server in "${servers[@]}"; do
      while IFS= read -r key; do
        "$loader" reg copy "HKCU\\Software\\Classes\\$key" "HKLM\\Software\\Classes\\$key" /s /f \
          >/dev/null 2>&1
      done < <(server_keys "$server")
    done
    check_suites "per-user regsvr32" "$arch"
    for server in "${servers[@]}"; do
      while IFS= read -r key; do
        "$loader" reg delete "HKLM\\Software\\Classes\\$key" /f >/dev/null 2>&1 || true
      done < <(server_keys "$server")
    done
    for server in "${servers[@]}"; do
      dll="$(winepath -w "$builds_root-$arch/${server%%|*}" 2>/dev/null)"
      run_tool "$arch/regsvr32 /u /n /i:user $(basename "${server%%|*}")" "$loader" regsvr32 /s \
        /u /n /i:user "$dll"
    done
    check_nothing_left "$arch/per-user regsvr32 removed"
  done
  status=0
  /usr/lib/wine/wine64 regsvr32 /s /n /i:machines \
    "$(winepath -w "$builds_root-x86_64/${servers[0]%%|*}" 2>/dev/null)" </dev/null \
    >/dev/null 2>&1 || status=$?
  record "regsvr32 /n /i:machines is refused" "$((status == 0))"
  check_nothing_left "after the refused DllInstall"
}

check_install_cmd() {
  local server status
  run_tool "install.cmd" wine cmd /c "$(winepath -w "$release/install.cmd")"
  for server in "${servers[@]}"; do
    check_registered x86_64 "$server" HKCR "$(release_dll x86_64 "$server")" "install.cmd: "
    check_registered i686 "$server" HKCR "$(release_dll i686 "$server")" "install.cmd: "
  done
  check_suites "install.cmd" x86_64 i686
  run_tool "uninstall.cmd" wine cmd /c "$(winepath -w "$release/uninstall.cmd")"
  check_nothing_left "uninstall.cmd"

  # Per user the two bitnesses share one class entry under Wine (see the top): the 64-bit
  # DLL, registered last, is the one to find there.
  run_tool "install.cmd /user" wine cmd /c "$(winepath -w "$release/install.cmd")" /user
  for server in "${servers[@]}"; do
    check_registered x86_64 "$server" 'HKCU\Software\Classes' "$(release_dll x86_64 "$server")" \
      "install.cmd /user: "
  done
  run_tool "uninstall.cmd /user" wine cmd /c "$(winepath -w "$release/uninstall.cmd")" /user
  check_nothing_left "uninstall.cmd /user"

  status=0
  wine cmd /c "$(winepath -w "$release/install.cmd")" /machine </dev/null >/dev/null 2>&1 ||
    status=$?
  record "install.cmd refuses an unknown option (status $status)" "$((status != 2))"
}

# msi_property MSI NAME
msi_property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v n="$2" '$1 == n {print $2}'; }

# check_package_tables MSI: what makes the package install per machine by default, per user
# with MSIINSTALLPERUSER=1, and register through its own registry rows.
check_package_tables() {
  local msi="$1" name
  name="$(basename "$msi")"
  problems=0
  [ "$(msi_property "$msi" ALLUSERS)" = 2 ] || { echo "    ALLUSERS is not 2"; problems=$((problems + 1)); }
  [ -z "$(msi_property "$msi" MSIINSTALLPERUSER)" ] ||
    { echo "    MSIINSTALLPERUSER set by default"; problems=$((problems + 1)); }
  # Word count bit 3: no elevation needed, so a per-user installation asks for none.
  msiinfo suminfo "$msi" | grep -qx 'Source: 10 (a)' ||
    { echo "    summary: $(msiinfo suminfo "$msi" | grep Source)"; problems=$((problems + 1)); }
  if msiinfo tables "$msi" | grep -qx SelfReg && [ "$(msiinfo export "$msi" SelfReg | wc -l)" -gt 3 ]; then
    echo "    SelfReg rows present"; problems=$((problems + 1))
  fi
  # Root 0 (HKCR): HKLM\Software\Classes per machine, HKCU\Software\Classes per user.
  if msiinfo export "$msi" Registry | tail -n +4 | awk -F'\t' '$2 != 0' | grep -q .; then
    echo "    registry rows outside the classes root"; problems=$((problems + 1))
  fi
  record "$name: per machine by default, per user on request, own registry rows" "$problems"
}

check_msi() {
  local x86="$1" x64="$2" old_x64="$3" server code old_code status arch
  check_package_tables "$x86"
  check_package_tables "$x64"

  code="$(msi_property "$x86" ProductCode)"
  run_tool "msiexec /i $(basename "$x86")" /usr/lib/wine/wine64 msiexec /i "$(winepath -w "$x86")" /qn
  for server in "${servers[@]}"; do
    check_registered i686 "$server" HKCR \
      "C:\\Program Files (x86)\\plenq_zorvik\\x86\\$(basename "${server%%|*}")" "x86 MSI: "
  done
  check_suites "x86 MSI" i686
  run_tool "msiexec /x $(basename "$x86")" /usr/lib/wine/wine64 msiexec /x "$(winepath -w "$x86")" /qn
  check_nothing_left "x86 MSI removed" "$code"

  # An older version first: the new package replaces it, and the old one cannot come back.
  old_code="$(msi_property "$old_x64" ProductCode)"
  code="$(msi_property "$x64" ProductCode)"
  run_tool "msiexec /i older $(basename "$old_x64")" /usr/lib/wine/wine64 msiexec /i \
    "$(winepath -w "$old_x64")" /qn
  run_tool "msiexec /i $(basename "$x64") over it" /usr/lib/wine/wine64 msiexec /i \
    "$(winepath -w "$x64")" /qn
  want_absent 64 "HKLM\\Software\\Classes\\Installer\\Products\\$(packed_guid "$old_code")"
  want_present 64 "HKLM\\Software\\Classes\\Installer\\Products\\$(packed_guid "$code")"
  check_wanted
  record "major upgrade: only the new package is installed" "$problems"
  status=0
  /usr/lib/wine/wine64 msiexec /i "$(winepath -w "$old_x64")" /qn </dev/null >/dev/null 2>&1 ||
    status=$?
  record "the older package is refused over the newer one (status $status)" "$((status == 0))"
  for arch in x86_64 i686; do
    for server in "${servers[@]}"; do
      if [ "$arch" = x86_64 ]; then
        check_registered "$arch" "$server" HKCR \
          "C:\\Program Files\\plenq_zorvik\\x64\\$(basename "${server%%|*}")" "x64 MSI: "
      else
        check_registered "$arch" "$server" HKCR \
          "C:\\Program Files (x86)\\plenq_zorvik\\x86\\$(basename "${server%%|*}")" "x64 MSI: "
      fi
    done
  done
  check_suites "x64 MSI" x86_64 i686
  run_tool "msiexec /x $(basename "$x64")" /usr/lib/wine/wine64 msiexec /x "$(winepath -w "$x64")" /qn
  check_nothing_left "x64 MSI removed" "$code" "$old_code"
}

run_install_checks() {
  release="$1"
  work="$2"
  builds_root="$root/$builds"
  local version old
  version="$(basename "$release" | sed 's/^plenq_zorvik-//; s/-windows$//')"
  upgrade_code="$(msi_property "$release/plenq_zorvik-$version-x64.msi" UpgradeCode)"
  check_nothing_left "before the installation checks"
  check_registration_free
  check_user_regsvr32
  check_install_cmd
  old="$work/older-packages"
  bash "$root/scripts/package-windows.sh" --msi 0.9.0 "$old" >/dev/null
  check_msi "$release/plenq_zorvik-$version-x86.msi" "$release/plenq_zorvik-$version-x64.msi" \
    "$old/plenq_zorvik-0.9.0-x64.msi"
}
