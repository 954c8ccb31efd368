import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import { ESLint } from 'eslint';

const root = fileURLToPath(new URL('..', import.meta.url));
const eslint = new ESLint({ cwd: root });
const probe = 'src/components/Probe.jsx';

// Loading the configuration and its plug-ins is the slow part; it happens once.
beforeAll(() => eslint.calculateConfigForFile(probe), 60_000);

// The names that no-unused-vars reports for `code` linted as a component file.
async function unusedNames(code) {
  const [result] = await eslint.lintText(code, { filePath: probe });
  expect(result.messages.filter((m) => m.fatal)).toEqual([]);
  return result.messages.filter((m) => m.ruleId === 'no-unused-vars').map((m) => m.message.match(/'([^']+)'/)[1]);
}

describe('lint of the page sources', () => {
  it.each([
    ['an unused capitalised constant', `const UNUSED_LIMIT = 1;\nexport default function Probe() { return <div />; }\n`, ['UNUSED_LIMIT']],
    ['an unused component import', `import Icon from './Icon.jsx';\nexport default function Probe() { return <div />; }\n`, ['Icon']],
    ['an unused local component', `function Row() { return <div />; }\nexport default function Probe() { return <span />; }\n`, ['Row']],
    ['a React import the automatic runtime does not need', `import React from 'react';\nexport default function Probe() { return <div />; }\n`, ['React']],
    ['a lower-case name that only matches an element tag', `const div = 1;\nexport default function Probe() { return <div />; }\n`, ['div']],
    ['a component used only as a tag', `import Icon from './Icon.jsx';\nexport default function Probe() { return <Icon name="x" />; }\n`, []],
    ['a namespace used only as a member tag', `import * as Parts from './Parts.jsx';\nexport default function Probe() { return <Parts.Item />; }\n`, []],
  ])('%s', async (_, code, expected) => {
    expect(await unusedNames(code)).toEqual(expected);
  }, 30_000);
});
