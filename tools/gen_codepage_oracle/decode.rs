// A browser's decoder (the Rust crate encoding_rs) over lines of
// "<label> <hex bytes>" on standard input: prints each line's reading as
// code points in hex, comma-separated. Built and run by
// gen_codepage_oracle.py; a page is read whole, so a sequence the end
// cuts off is one U+FFFD.
use std::io::BufRead;

fn main() {
    let stdin = std::io::stdin();
    for line in stdin.lock().lines() {
        let line = line.unwrap();
        let mut fields = line.split(' ');
        let label = fields.next().unwrap();
        let hex = fields.next().unwrap_or("");
        let bytes: Vec<u8> = (0..hex.len() / 2)
            .map(|i| u8::from_str_radix(&hex[2 * i..2 * i + 2], 16).unwrap())
            .collect();
        let encoding = encoding_rs::Encoding::for_label(label.as_bytes()).unwrap();
        let (text, _) = encoding.decode_without_bom_handling(&bytes);
        let cps: Vec<String> = text.chars().map(|c| format!("{:04X}", c as u32)).collect();
        println!("{}", cps.join(","));
    }
}
