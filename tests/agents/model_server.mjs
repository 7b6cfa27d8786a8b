// A scripted model on 127.0.0.1: it speaks the three provider APIs the agents
// use (Anthropic Messages, OpenAI Responses, OpenAI Chat Completions), all
// streaming, and answers from a script instead of a model.
//
// A script is a list of turns. A turn is either a tool call
// ({ tool: 'Bash', input: { command: 'git status' } }), a final text
// ({ text: 'done' }), or a function of the request (api, body) that gives
// one. Which turn a request gets follows from the conversation it carries:
// the number of tool results already in it. So a retry, or an auxiliary
// request (title, token count, quota check), never advances the script. A
// request that offers no tools gets a short harmless text.
//
// Every request body is recorded, so a test reads back what the model was
// shown: the tool results and the tools offered.
import http from 'node:http';
import fs from 'node:fs';

/// Counts the tool results a conversation already holds, per API.
function toolResultCount(api, body) {
  if (api === 'anthropic') {
    let n = 0;
    for (const m of body.messages ?? []) {
      if (m.role !== 'user' || !Array.isArray(m.content)) continue;
      n += m.content.filter((b) => b.type === 'tool_result').length;
    }
    return n;
  }
  if (api === 'responses') {
    const items = Array.isArray(body.input) ? body.input : [];
    return items.filter((i) => /_call_output$/.test(i.type ?? '')).length;
  }
  return (body.messages ?? []).filter((m) => m.role === 'tool').length;
}

/// The names of the tools a request offers, whatever the API's shape.
export function offeredTools(body) {
  return (body.tools ?? []).map((t) => t.name ?? t.function?.name ?? t.type).filter(Boolean);
}

function sse(res, event, data) {
  if (event) res.write(`event: ${event}\n`);
  res.write(`data: ${JSON.stringify(data)}\n\n`);
}

function startStream(res) {
  res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache', connection: 'keep-alive' });
}

const usage = { input_tokens: 10, output_tokens: 5 };

function answerAnthropic(res, turn, id, model) {
  startStream(res);
  sse(res, 'message_start', {
    type: 'message_start',
    message: { id: `msg_${id}`, type: 'message', role: 'assistant', model, content: [], stop_reason: null,
      stop_sequence: null, usage: { ...usage, cache_creation_input_tokens: 0, cache_read_input_tokens: 0 } },
  });
  if (turn.tool) {
    sse(res, 'content_block_start', { type: 'content_block_start', index: 0,
      content_block: { type: 'tool_use', id: `toolu_${id}`, name: turn.tool, input: {} } });
    sse(res, 'content_block_delta', { type: 'content_block_delta', index: 0,
      delta: { type: 'input_json_delta', partial_json: JSON.stringify(turn.input ?? {}) } });
  } else {
    sse(res, 'content_block_start', { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } });
    sse(res, 'content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text: turn.text } });
  }
  sse(res, 'content_block_stop', { type: 'content_block_stop', index: 0 });
  sse(res, 'message_delta', { type: 'message_delta',
    delta: { stop_reason: turn.tool ? 'tool_use' : 'end_turn', stop_sequence: null }, usage: { output_tokens: 5 } });
  sse(res, 'message_stop', { type: 'message_stop' });
  res.end();
}

function answerResponses(res, turn, id, model) {
  startStream(res);
  const item = turn.tool
    ? { type: 'function_call', id: `fc_${id}`, call_id: `call_${id}`, name: turn.tool,
        ...(turn.namespace ? { namespace: turn.namespace } : {}), arguments: JSON.stringify(turn.input ?? {}),
        status: 'completed' }
    : { type: 'message', id: `msg_${id}`, role: 'assistant', status: 'completed',
        content: [{ type: 'output_text', text: turn.text, annotations: [] }] };
  const response = { id: `resp_${id}`, object: 'response', created_at: Math.floor(Date.now() / 1000), model,
    status: 'in_progress', output: [] };
  sse(res, 'response.created', { type: 'response.created', response });
  sse(res, 'response.output_item.added', { type: 'response.output_item.added', output_index: 0, item });
  if (!turn.tool) {
    sse(res, 'response.output_text.delta', { type: 'response.output_text.delta', item_id: item.id, output_index: 0,
      content_index: 0, delta: turn.text });
  }
  sse(res, 'response.output_item.done', { type: 'response.output_item.done', output_index: 0, item });
  sse(res, 'response.completed', { type: 'response.completed',
    response: { ...response, status: 'completed', output: [item],
      usage: { input_tokens: 10, input_tokens_details: { cached_tokens: 0 }, output_tokens: 5,
        output_tokens_details: { reasoning_tokens: 0 }, total_tokens: 15 } } });
  res.end();
}

function answerChat(res, turn, id, model, stream) {
  const message = turn.tool
    ? { role: 'assistant', content: null, tool_calls: [{ index: 0, id: `call_${id}`, type: 'function',
        function: { name: turn.tool, arguments: JSON.stringify(turn.input ?? {}) } }] }
    : { role: 'assistant', content: turn.text };
  const finish = turn.tool ? 'tool_calls' : 'stop';
  const base = { id: `chatcmpl-${id}`, created: Math.floor(Date.now() / 1000), model };
  const chatUsage = { prompt_tokens: 10, completion_tokens: 5, total_tokens: 15 };
  if (!stream) {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify({ ...base, object: 'chat.completion',
      choices: [{ index: 0, message, finish_reason: finish }], usage: chatUsage }));
    return;
  }
  startStream(res);
  sse(res, null, { ...base, object: 'chat.completion.chunk', choices: [{ index: 0, delta: message, finish_reason: null }] });
  sse(res, null, { ...base, object: 'chat.completion.chunk', choices: [{ index: 0, delta: {}, finish_reason: finish }],
    usage: chatUsage });
  res.write('data: [DONE]\n\n');
  res.end();
}

/// Starts the server for one run. `script` is the list of turns; `logFile`,
/// when given, receives every request as a JSON line.
export async function startModelServer(script, logFile) {
  const requests = [];
  let counter = 0;
  const server = http.createServer((req, res) => {
    let raw = '';
    req.setEncoding('utf8');
    req.on('data', (c) => { raw += c; });
    req.on('end', () => {
      let body = null;
      try { body = raw ? JSON.parse(raw) : null; } catch { body = { unparsed: raw }; }
      const url = req.url ?? '';
      const entry = { method: req.method, url, body };
      requests.push(entry);
      if (logFile) res.on('finish', () => fs.appendFileSync(logFile, JSON.stringify(entry) + '\n'));
      const id = String(++counter).padStart(4, '0');
      const model = body?.model ?? 'scripted';

      if (/count_tokens/.test(url)) {
        res.writeHead(200, { 'content-type': 'application/json' });
        return res.end(JSON.stringify({ input_tokens: 10 }));
      }
      if (req.method === 'GET' && /\/models\b/.test(url)) {
        res.writeHead(200, { 'content-type': 'application/json' });
        return res.end(JSON.stringify({ object: 'list', data: [{ id: 'scripted', object: 'model', owned_by: 'drov' }],
          models: [] }));
      }
      const api = /\/messages\b/.test(url) ? 'anthropic' : /\/responses\b/.test(url) ? 'responses'
        : /\/chat\/completions\b/.test(url) ? 'chat' : null;
      if (!api || !body || req.method !== 'POST') {
        res.writeHead(200, { 'content-type': 'application/json' });
        return res.end('{}');
      }
      const offered = offeredTools(body);
      let turn;
      if (offered.length === 0) {
        turn = { text: 'ok' };
      } else {
        const n = toolResultCount(api, body);
        turn = script[n] ?? { text: 'done' };
        // A turn that depends on what the model was shown (a suggestion to follow).
        if (typeof turn === 'function') turn = turn(api, body) ?? { text: 'done' };
        entry.turn = n;
      }
      if (api === 'anthropic') {
        if (body.stream === false) {
          res.writeHead(200, { 'content-type': 'application/json' });
          return res.end(JSON.stringify({ id: `msg_${id}`, type: 'message', role: 'assistant', model,
            content: [{ type: 'text', text: turn.text ?? 'ok' }], stop_reason: 'end_turn', stop_sequence: null, usage }));
        }
        return answerAnthropic(res, turn, id, model);
      }
      if (api === 'responses') return answerResponses(res, turn, id, model);
      return answerChat(res, turn, id, model, body.stream !== false);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(() => resolve()); }),
  };
}
