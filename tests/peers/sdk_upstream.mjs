// What the MCP TypeScript SDK's own client makes of an upstream server, as
// the judge of what Drov makes of it. Usage:
//   node sdk_upstream.mjs stdio <command> [args...]
//   node sdk_upstream.mjs <streamable|sse> <url>
// Calls the tool named in TOOL (default "raw") without arguments. Prints one
// JSON document: {"descriptions": {tool: description}, "text": the call's
// text blocks joined}.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { SSEClientTransport } from '@modelcontextprotocol/sdk/client/sse.js';

const [form, target, ...rest] = process.argv.slice(2);
const transport =
  form === 'stdio'
    ? new StdioClientTransport({ command: target, args: rest, stderr: 'inherit' })
    : form === 'sse'
      ? new SSEClientTransport(new URL(target))
      : new StreamableHTTPClientTransport(new URL(target));
const client = new Client({ name: 'drov-test', version: '1.0.0' });
await client.connect(transport);
const descriptions = {};
for (const tool of (await client.listTools()).tools) descriptions[tool.name] = tool.description;
const result = await client.callTool({ name: process.env.TOOL ?? 'raw', arguments: {} });
await client.close();
console.log(JSON.stringify({ descriptions, text: result.content.map((block) => block.text ?? '').join('') }));
