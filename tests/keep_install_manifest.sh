# Sourced by the tests that install from the build tree. Every install
# writes the tree's install_manifest.txt, which the sysop's uninstall reads;
# keepInstallManifest BUILD WORK puts the one there before back when the
# test exits, and removes WORK.
keepInstallManifest() {
  _manifest=$1/install_manifest.txt
  _work=$2
  if [ -f "$_manifest" ]; then cp -p "$_manifest" "$_work/install_manifest.kept"; fi
  trap 'if [ -f "$_work/install_manifest.kept" ]; then
          mv -f "$_work/install_manifest.kept" "$_manifest"
        else rm -f "$_manifest"; fi
        rm -rf "$_work"' EXIT
}
