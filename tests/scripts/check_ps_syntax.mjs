// Parses PowerShell scripts with the tree-sitter PowerShell grammar and checks that
// values handed to a script builder stay inside single-quoted literals.
//
// Input: a JSON file (path argument, or standard input) holding
//   [{"name": "...", "script": "...", "values": ["...", ...]}, ...]
// Each script must parse without ERROR or MISSING nodes. Each value must be the whole
// content of a single-quoted literal, read by PowerShell's rules, as many times as it is
// listed. Exit code 0 when every script passes, 1 otherwise, 2 on unusable input.
// With --expect-reject the roles turn: exit code 0 only when every script is rejected
// (the checker's own test on known-bad scripts).

import { readFileSync } from 'node:fs';

async function load_parser() {
    try {
        const Parser = (await import('tree-sitter')).default;
        // The full file name: the package's bare "main" folder is a deprecated ESM form.
        const PowerShell = (await import('tree-sitter-powershell/bindings/node/index.js')).default;
        const parser = new Parser();
        parser.setLanguage(PowerShell);
        return parser;
    } catch (e) {
        console.error(`The PowerShell parser is not installed (${e.message.split('\n')[0]}).`);
        console.error('Run tests/scripts/install_ps_parser.sh first.');
        process.exit(2);
    }
}

// PowerShell takes the apostrophe and U+2018..U+201B all as single quotes; the grammar
// knows only the apostrophe, so literals are re-read here by PowerShell's own rule.
const SINGLE_QUOTES = new Set(['\'', '\u2018', '\u2019', '\u201A', '\u201B']);

// The content of a single-quoted literal as PowerShell reads it: a quote followed by a
// quote stands for the second one; a lone quote closes the literal. Returns the content,
// or an error when the literal closes before its last character or never closes.
export function read_verbatim_literal(text) {
    const chars = Array.from(text);
    if (chars.length < 2 || !SINGLE_QUOTES.has(chars[0])) {
        return { error: 'does not start with a single quote' };
    }
    let content = '';
    let i = 1;
    while (i < chars.length) {
        const c = chars[i];
        if (SINGLE_QUOTES.has(c)) {
            if (i + 1 < chars.length && SINGLE_QUOTES.has(chars[i + 1])) {
                content += chars[i + 1];
                i += 2;
                continue;
            }
            if (i !== chars.length - 1) {
                return { error: `PowerShell closes it at character ${i + 1} of ${chars.length}` };
            }
            return { content };
        }
        content += c;
        i += 1;
    }
    return { error: 'it never closes' };
}

function where(node) {
    const p = node.startPosition;
    return `line ${p.row + 1}, column ${p.column + 1}`;
}

function* walk(node) {
    yield node;
    for (let i = 0; i < node.childCount; i++) {
        yield* walk(node.child(i));
    }
}

function excerpt(text) {
    const one = JSON.stringify(text);
    return one.length > 80 ? one.slice(0, 77) + '..."' : one;
}

// The grammar does not know comma lists in command arguments (Format-Table A,B): it
// puts a zero-width MISSING separator before ",B". That one gap is PowerShell, not an error.
function is_comma_list_gap(node) {
    const sep = node.parent;
    if (node.type !== ' ' || !sep || sep.type !== 'command_argument_sep' || sep.text !== '') {
        return false;
    }
    const next = sep.nextSibling;
    return next !== null && next.type === 'generic_token' && next.text.startsWith(',');
}

function check_script(parser, item) {
    const problems = [];
    if (typeof item.script !== 'string') {
        return ['no script text'];
    }
    const tree = parser.parse(item.script);
    const literals = [];
    for (const node of walk(tree.rootNode)) {
        if (node.type === 'ERROR') {
            problems.push(`syntax error at ${where(node)}: ${excerpt(node.text)}`);
        } else if (node.isMissing && !is_comma_list_gap(node)) {
            problems.push(`missing ${node.type} at ${where(node)}`);
        } else if (node.type === 'verbatim_string_characters' ||
                   node.type === 'verbatim_here_string_characters') {
            if (node.type === 'verbatim_here_string_characters') {
                continue;  // here-strings end only at a line '@; nothing to re-read
            }
            const read = read_verbatim_literal(node.text);
            if (read.error !== undefined) {
                problems.push(`literal at ${where(node)} ${excerpt(node.text)}: ${read.error}`);
            } else {
                literals.push(read.content);
            }
        }
    }
    const wanted = new Map();
    for (const v of item.values ?? []) {
        wanted.set(v, (wanted.get(v) ?? 0) + 1);
    }
    for (const [value, count] of wanted) {
        const found = literals.filter((l) => l === value).length;
        if (found !== count) {
            problems.push(`value ${excerpt(value)} is the whole content of ${found} ` +
                          `single-quoted literal(s), expected ${count}`);
        }
    }
    return problems;
}

async function main() {
    const args = process.argv.slice(2);
    const expect_reject = args.includes('--expect-reject');
    const source = args.find((a) => a !== '--expect-reject');
    let items;
    try {
        items = JSON.parse(readFileSync(source ?? 0, 'utf8'));
    } catch (e) {
        console.error(`cannot read the script list: ${e.message}`);
        process.exit(2);
    }
    if (!Array.isArray(items) || items.length === 0) {
        console.error('the script list is empty or not a JSON array');
        process.exit(2);
    }
    const parser = await load_parser();
    let failed = 0;
    for (const item of items) {
        const problems = check_script(parser, item);
        if (problems.length > 0) {
            failed += 1;
            console.log(`FAIL ${item.name}`);
            for (const p of problems) {
                console.log(`  ${p}`);
            }
        }
    }
    if (expect_reject) {
        const accepted = items.filter((item) => check_script(parser, item).length === 0);
        for (const item of accepted) {
            console.log(`NOT REJECTED ${item.name}`);
        }
        console.log(`${items.length - accepted.length} passed, ${accepted.length} failed`);
        process.exit(accepted.length === 0 ? 0 : 1);
    }
    console.log(`${items.length - failed} passed, ${failed} failed`);
    process.exit(failed === 0 ? 0 : 1);
}

if (process.argv[1] && import.meta.url === new URL(`file://${process.argv[1]}`).href) {
    await main();
}
