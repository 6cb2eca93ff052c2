#!/bin/busybox sh
# SPDX-License-Identifier: MIT
/bin/busybox mkdir -p /proc /sys /dev /tmp
/bin/busybox --install -s /bin
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
# The watchdog, through which power-off ends QEMU, and the drivers that the
# scenario wants bound (hwbdrivers=a,b), where the kernel has them as modules.
for module in bcm2835_wdt $(echo "${hwbdrivers:-}" | tr , ' '); do
    [ -e /lib/modules/$module.ko ] && insmod /lib/modules/$module.ko
done
printf 'bcm2835_init: mmap failed (spi0): Invalid argument\n' >/tmp/spi0-fault

# report TAG FILE: the file's bytes, base64 on one line
report() { echo "@@$1 $(base64 "$2" | tr -d '\n')"; }

# run PROGRAM [ARGUMENT...]: reruns a program that ended with the emulator's SPI0 mapping
# fault (status 1, that message alone, nothing on standard output: it touched
# nothing), a bounded number of times.
run() {
    n=0
    while :; do
        n=$((n + 1))
        /bin/"$@" >/tmp/out 2>/tmp/err
        st=$?
        if [ $st -eq 1 ] && [ ! -s /tmp/out ] && cmp -s /tmp/err /tmp/spi0-fault && [ $n -lt @SPI0_ATTEMPTS@ ]; then
            continue
        fi
        break
    done
    echo "@@attempts $n"
    echo "@@status $st"
    report stdout /tmp/out
    report stderr /tmp/err
}

sampled() {
    /bin/gpio_sampler @LINES@ >/tmp/samples 2>/tmp/sampler-err &
    sampler=$!
    until grep -q ready /tmp/sampler-err 2>/dev/null; do
        kill -0 $sampler 2>/dev/null || break
        usleep 10000
    done
    echo "@@start"
    run $1
    # Let the sampler see the last edge before it stops.
    usleep 200000
    kill -TERM $sampler
    wait $sampler
    report samples /tmp/samples
    report sampler-err /tmp/sampler-err
}

echo "@@scenario $hwbscenario"
report cpuinfo /proc/cpuinfo
echo "@@cache $(dmesg | grep -o 'VIPT [a-z-]* data cache')"
echo "@@gpiochips $(for chip in /sys/class/gpio/gpiochip*; do printf '%s=%s ' "$(cat $chip/label)" "$(cat $chip/base)"; done)"
case "$hwbscenario" in
    modem_on-noise|modem_off-noise)
        # Noise that comes between the tool's open and its own settings
        # would be echoed under the port's default ones, which no program
        # can help (seen where starting a program takes a second): the port
        # starts quiet. The other peers still show a tool that leaves echo on.
        stty -F /dev/ttyAMA0 raw -echo
        sampled ${hwbscenario%%-*} ;;
    modem_on-*|modem_off-*) sampled ${hwbscenario%%-*} ;;
    board_check) sampled board_check ;;
    board_check_strict) run board_check ;;
    bus_check) run bus_check ;;
    serial-exchange) run serial_check ;;
    i2c-*) run i2c_check ${hwbscenario#i2c-} ;;
    spi-flash-*) run spi_check ${hwbscenario#spi-flash-} ;;
esac
echo "@@done"
# Waits for the console to drain: the polled one of raspi4b lags behind.
stty -F /dev/console 115200
poweroff -f
