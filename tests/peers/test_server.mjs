// A small MCP server over stdio for the client tests, made with the SDK's
// McpServer. Its tools misbehave on purpose: crash mid-call, never answer,
// answer late, answer with isError, answer with a large text, ask the client
// for what it does not offer, note a cancellation. Before the
// handshake it prints a line that is no JSON and a line on standard error.
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { ElicitResultSchema } from '@modelcontextprotocol/sdk/types.js';
import { writeFileSync } from 'node:fs';
import { z } from 'zod';

process.stdout.write('this line is not JSON\n');
process.stderr.write('test server starting\n');

const server = new McpServer({ name: 'drov-test-server', version: '1.0.0' });
const text = (t) => ({ content: [{ type: 'text', text: t }] });

server.tool('echo', 'Echoes the message back.', { message: z.string() }, async ({ message }) => text(message));
server.tool('crash', 'Exits the server in the middle of the call.', {}, async () => process.exit(3));
server.tool('hang', 'Never answers.', {}, () => new Promise(() => {}));
server.tool('slow', 'Answers after ms milliseconds.', { ms: z.number() }, async ({ ms }) => {
  await new Promise((resolve) => setTimeout(resolve, ms));
  return text(`slept ${ms}`);
});
server.tool('wait', 'Never answers; writes marker when the client cancels the call.', { marker: z.string() },
  ({ marker }, extra) => new Promise(() => {
    extra.signal.addEventListener('abort', () => writeFileSync(marker, 'cancelled'));
  }));
server.tool('ask', 'Asks the client for input, which it does not offer.', {}, async () => {
  try {
    await server.server.request({ method: 'elicitation/create', params: { message: 'Name?', requestedSchema: {
      type: 'object', properties: {} } } }, ElicitResultSchema);
    return text('answered');
  } catch (error) {
    return text(`refused: ${error.message}`);
  }
});
server.tool('fail', 'Answers with its error flag set.', {}, async () => ({ ...text('denied'), isError: true }));
// With `mixed`, about as much in four text blocks of varied lines (quotes,
// backslashes, tabs, accents, emoji, blank lines) instead of one run of x.
const MIXED = ['  {"key": "value", "path": "C:\\dir\\file"}\t', 'caf\u00e9 na\u00efve \u{1F600} \u2014 r\u00e9sum\u00e9  ',
  '', 'plain words of an ordinary log line, some longer than others', '<tag attr="1">&amp;</tag>'];
function mixedBlock(bytes) {
  const lines = [];
  for (let i = 0, size = 0; size < bytes; i++) {
    const line = `${MIXED[i % MIXED.length]} ${i}`;
    lines.push(line);
    size += Buffer.byteLength(line) + 1;
  }
  return lines.join('\n');
}
server.tool('big', 'Answers with mib MiB of text.', { mib: z.number(), mixed: z.boolean().optional() },
  async ({ mib, mixed }) => {
    const bytes = Math.round(mib * 1024 * 1024);
    if (!mixed) return text('x'.repeat(bytes));
    const block = mixedBlock(bytes / 4);
    return { content: [block, block, block, block].map((t) => ({ type: 'text', text: t })) };
  });

await server.connect(new StdioServerTransport());
