#!/bin/sh
# Installs the PowerShell grammar (tree-sitter, tree-sitter-powershell) into
# tests/scripts/node_modules for the PowerShell syntax check. Safe to run again.
# Needs node and npm; where no prebuilt binding fits, node-gyp builds one with
# python3, make and g++.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
if node -e "import('tree-sitter').then(async (t) => {
      const g = (await import('tree-sitter-powershell/bindings/node/index.js')).default;
      new t.default().setLanguage(g);
    }).catch(() => process.exit(1))" 2>/dev/null; then
    echo "PowerShell parser already installed in $here/node_modules"
    exit 0
fi
if [ -f package-lock.json ]; then
    npm ci --no-audit --no-fund
else
    npm install --no-audit --no-fund
fi
