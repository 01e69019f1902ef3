# Sourced by the scripts that need Debian packages.
# missing_packages PACKAGE... sets the array `missing` to those not installed.
missing_packages() {
  missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
}
