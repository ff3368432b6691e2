//@ features: rt-multi-thread
// The item comes back unchanged next to the error, so `Settings` still
// exists for `main` below and nothing else is reported.
#[quarn::main]
struct Settings;

fn main() {
    let _settings = Settings;
}
