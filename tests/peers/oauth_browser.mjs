// The person at the browser, for sign-in tests: opens the authorization URL,
// signs in and consents on oidc-provider's development pages (posting their
// forms with the cookies they set), and follows the final redirect to the
// loopback listener, as a browser would. Only 127.0.0.1 addresses are
// fetched. Usage: node oauth_browser.mjs <authorization URL>
// Exits 0 once the listener answered, 1 when the authorization server
// refused (its page is printed), 2 on anything else.
const cookies = new Map();

function remember(response) {
  for (const line of response.headers.getSetCookie()) {
    const [pair] = line.split(';');
    const at = pair.indexOf('=');
    cookies.set(pair.slice(0, at).trim(), pair.slice(at + 1));
  }
}

async function visit(url, form) {
  const target = new URL(url);
  if (target.hostname !== '127.0.0.1') throw new Error(`refusing to visit ${target.origin}`);
  const headers = { Cookie: [...cookies].map(([name, value]) => `${name}=${value}`).join('; ') };
  const init = { redirect: 'manual', headers };
  if (form) {
    init.method = 'POST';
    headers['Content-Type'] = 'application/x-www-form-urlencoded';
    init.body = new URLSearchParams(form);
  }
  const response = await fetch(target, init);
  remember(response);
  return response;
}

let url = process.argv[2];
let form;
for (let step = 0; step < 20; step++) {
  const response = await visit(url, form);
  form = undefined;
  const location = response.headers.get('location');
  if (location) {
    url = new URL(location, url).href;
    continue;
  }
  const page = await response.text();
  if (new URL(url).pathname.startsWith('/callback')) process.exit(response.ok ? 0 : 2);
  if (response.status >= 400) {
    console.log(page);
    process.exit(1);
  }
  const action = page.match(/<form[^>]*action="([^"]+)"/);
  const prompt = page.match(/name="prompt" value="(\w+)"/);
  if (!action || !prompt) {
    console.log(page);
    process.exit(2);
  }
  url = new URL(action[1].replaceAll('&amp;', '&'), url).href;
  form = prompt[1] === 'login' ? { prompt: 'login', login: 'tester', password: 'any' } : { prompt: prompt[1] };
}
process.exit(2);
